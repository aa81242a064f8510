/*
 * Shows the songs of one playlist as rows and lets the user play, edit, save or remove it. SetData
 * fills the view and picks the mode: List, where a tap on a row plays it, or Edit, where the
 * delete controls are slid out and the texts can be changed. Edits live in the rows and input
 * fields until OnFeatureSave writes them to the store, so Rows() is the source for saving and for
 * the play list alike. UpdateCurrentList hands the sound manager the rows in order plus a shuffled
 * list, and Update marks the rows that match the playing song.
 */
#include "music/PlaylistItemView.h"

#include "core/Localize.h"
#include "core/MessageBox.h"
#include "core/Util/Image.h"
#include "core/Util/SceneNode.h"
#include "music/CoverImage.h"
#include "music/Dialogs.h"
#include "music/Manager.h"
#include "music/Playback.h"
#include "music/PlaylistManager.h"
#include "music/PlaylistView.h"
#include "music/Rows.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "platform/log.h"
#include "shell/BootController.h"
#include "shell/Fade.h"

#include <algorithm>
#include <stdexcept>

namespace Tessera::Musics {

using Data::Request::MusicGroup;
using Data::Request::MusicItem;
using Data::Request::Playlist;

namespace PlaylistItemView {
namespace {

constexpr float kDeleteSlide = 100;
constexpr float kItemsSlide = 60;

}  // namespace

void AbstractButton::Awake() { Shell::OnTap(*this, [this] { OnClickHandler(); }); }

// ---- the song row

void Node::Awake() {
  // OnClick is looked up at the moment of the tap, so AddRow can assign the handlers after this
  // wiring is done.
  Shell::OnTap(*this, [this] { OnClick(this); });
  OnButtonAt(*this, "Delete", [this] { OnDeleteClick(this); });
}

// Needs a non-null song. The artist and cover come from the song's album, found by music_id;
// without that album the artist is blank and the cover is cleared. The row starts unmarked until
// Update decides.
void Node::SetData(std::shared_ptr<MusicItem> song) {
  Data = std::move(song);
  const auto album = PlaylistManager::GetGroup(Data->music_id);
  SetLabel(node(), "Items/Title", Data->title);
  SetLabel(node(), "Items/Artist", album ? album->artist : "");
  if (auto* cover = CoverAt(node(), "Items/Icon")) {
    if (album)
      cover->ShowAlbum(*album);
    else
      cover->Clear();
  }
  SetMarked(false);
}

// Moves are relative: out adds 100 to the x of Delete and 60 to that of Items, and back subtracts
// the same. The early return matters because a second call with true would otherwise push them
// another 100 and 60.
void Node::SlideDelete(bool out) {
  if (out == _deleteOut) return;
  _deleteOut = out;
  const float sign = out ? 1 : -1;
  auto slide = [this](const char* part, float by, engine::TweenHandle& handle) {
    engine::Node* target = NodeAt(node(), part);
    if (!target) return;
    // The running move is cancelled before the position is read, so two moves never drive the same
    // part at once.
    handle.Cancel();
    engine::Vec3 to = target->localPosition;
    to.x += by;
    handle = engine::TweenMove(*target, to, SlideView::kSlideSeconds, {.owner = lifetime()});
  };
  slide("Delete", sign * kDeleteSlide, _deleteMove);
  slide("Items", sign * kItemsSlide, _itemsMove);
}

void Node::SetMarked(bool marked) {
  SetActiveAt(node(), "Items/IconCover", marked);
  if (engine::Node* anim = NodeAt(node(), "Items/SoundAnim"))
    Util::Image::SetOpacity(anim->GetComponent<engine::Image>(), marked ? 1 : 0);
}

// ---- the contents view

void Controller::Start() {
  if (_addButton) _addButton->OnClick = Guard([this] { OnFeatureButtonHandler("add"); });
  if (_editButton) _editButton->OnClick = Guard([this] { OnFeatureEdit(); });
  if (_removeButton) _removeButton->OnClick = Guard([this] { OnFeatureRemove(); });
  if (_cancelButton) _cancelButton->OnClick = Guard([this] { OnFeatureCancel(); });
  if (_saveButton) _saveButton->OnClick = Guard([this] { OnFeatureSave(); });
  SlideView::Start();
}

// Show and Hide move along X, to 320 and 960; ShowFromTop and HideToTop move along Y, to 654 and
// 1622. The callback is passed on to SlideTo.
void Controller::Transition(Musics::PlaylistItemView::Transition type, std::function<void()> callback) {
  switch (type) {
    case Transition::Show: return SlideTo({Axis::X, 320, false}, {}, std::move(callback));
    case Transition::ShowFromTop: return SlideTo({Axis::Y, 654, false}, {}, std::move(callback));
    case Transition::Hide: return SlideTo({Axis::X, 960, true}, {}, std::move(callback));
    case Transition::HideToTop: return SlideTo({Axis::Y, 1622, true}, {}, std::move(callback));
  }
  // Every case returns, so this is reached only by a value cast to the enum that matches none of
  // them.
  throw std::out_of_range("PlaylistItemView: no such transition");
}

// Both axes are reset because either may have moved: after HideToTop the view is at Y 1622, which
// placing X alone would not undo.
void Controller::SetDefaultPosition() {
  // Back beside the screen at its resting height, wherever a move left it.
  PlaceAt({Axis::Y, 654, true});
  PlaceAt({Axis::X, 960, true});
}

void Controller::SetData(const PlaylistView::Node& row) { SetData(row.Playlist, row.IsCreate); }

// Replaces whatever was shown, including unsaved edits, so callers must settle those first. A new
// playlist gets no rows even if it carries items, and opens in Edit mode.
void Controller::SetData(Playlist playlist, bool isNew) {
  _playlist = std::move(playlist);
  _isNew = isNew;
  if (engine::Node* content = Content()) ClearChildren(*content);
  _nodes.clear();
  if (_titleInputField) _titleInputField->SetTextWithoutNotify("");
  if (_descInputField) _descInputField->SetTextWithoutNotify("");
  SetLabel(node(), "Header/Picture", "");
  if (!_isNew) {
    int position = 0;
    for (const auto& song : _playlist.Items()) {
      if (!song) continue;
      // Null songs are skipped without using up a number, so the order has no gaps: A, null, B
      // gives A 0 and B 1.
      song->order = position++;
      AddRow(song);
    }
  }
  // A new playlist starts with an empty title over the placeholder; saved
  // empty, it gets the default title.
  if (_titleInputField) _titleInputField->SetTextWithoutNotify(_isNew ? std::string() : _playlist.Title());
  if (_descInputField) _descInputField->SetTextWithoutNotify(_playlist.Desc());
  // Must follow the filling of both fields, since these texts are what HasUnsavedChanges compares
  // against.
  RememberOpenedTexts();
  SetLabel(node(), "Header/Picture", _playlist.Picture());
  if (auto* icon = CoverAt(node(), "Header/Icon"))
    icon->ShowCacheFile(PlaylistView::Node::kIconFile, PlaylistView::Node::kPackagedIcon);
  IsDirty = false;
  // Runs after the rows are built, because SetMode slides only the rows that exist when it is
  // called.
  SetMode(_isNew ? Mode::Edit : Mode::List);
  // A new playlist enters Edit mode without passing through OnFeatureEdit, so the music has to be
  // stopped here too.
  if (_isNew) StopForEditing();
  if (engine::Node* content = Content()) FitContentHeight(*content);
  if (_scrollView) ScrollToTop(*_scrollView);
}

// Appends a row at the end and returns it, or null when there is no content node or the template
// yields no Node component. It neither sets IsDirty nor refits the content height; callers do both
// as needed.
Node* Controller::AddRow(std::shared_ptr<MusicItem> song) {
  engine::Node* content = Content();
  engine::Node* row = content ? engine::InstantiateTemplate(_nodeTemplate, *content) : nullptr;
  auto* songRow = row ? row->GetComponent<Node>() : nullptr;
  if (!songRow) return nullptr;
  // The suffix is the count of rows ever added since SetData, because DeleteRow leaves its entry
  // in _nodes. Names therefore stay distinct, but they are not positions: after deleting row 1 of
  // 0, 1, 2, the next row is 3.
  row->SetName("PlaylistItemNode_" + std::to_string(_nodes.size()));
  songRow->SetData(std::move(song));
  songRow->OnDeleteClick = Guard([this](Node* tapped) { DeleteRow(tapped); });
  songRow->OnClick = Guard([this](Node* tapped) { PlayTarget(tapped); });
  _nodes.push_back({songRow->lifetime(), songRow});
  return songRow;
}

// Live rows in the order they were added. Code that needs a position must count over this list and
// not index _nodes, which also holds deleted rows.
std::vector<Node*> Controller::Rows() const {
  std::vector<Node*> rows;
  for (const auto& ref : _nodes)
    if (!ref.alive.expired() && !ref.row->node().IsDestroyPending()) rows.push_back(ref.row);
  return rows;
}

// Takes the row out of the view only; the stored playlist keeps the song until OnFeatureSave.
void Controller::DeleteRow(Node* row) {
  row->node().Destroy();
  IsDirty = true;
  if (engine::Node* content = Content()) FitContentHeight(*content);
}

void Controller::SetMode(Musics::PlaylistItemView::Mode mode) {
  _mode = mode;
  const bool edit = mode == Mode::Edit;
  for (Node* row : Rows()) row->SlideDelete(edit);
  for (BaseBehaviour* button : std::initializer_list<BaseBehaviour*>{_addButton, _cancelButton, _saveButton})
    if (button) button->node().SetActive(edit);
  for (BaseBehaviour* button : std::initializer_list<BaseBehaviour*>{_editButton, _removeButton})
    if (button) button->node().SetActive(!edit);
  if (_titleInputField) _titleInputField->readOnly = !edit;
  if (_descInputField) _descInputField->readOnly = !edit;
}

std::string Controller::TitleText() const { return _titleInputField ? _titleInputField->text() : _playlist.Title(); }

std::string Controller::DescriptionText() const {
  return _descInputField ? _descInputField->text() : _playlist.Desc();
}

void Controller::RememberOpenedTexts() {
  _openedTitle = TitleText();
  _openedDesc = DescriptionText();
}

// Texts are compared by value, so typing a change and undoing it counts as no change. Row changes
// are tracked by a flag, so adding a song and deleting it again still counts.
bool Controller::HasUnsavedChanges() const {
  return IsDirty || TitleText() != _openedTitle || DescriptionText() != _openedDesc;
}

// Appends below the existing rows, album by album in the given order, skipping null albums and
// songs. It marks the playlist as changed even if nothing was selected.
void Controller::AddItems(const std::vector<std::shared_ptr<MusicGroup>>& selected) {
  IsDirty = true;
  for (const auto& album : selected)
    if (album)
      for (const auto& song : *album->items)
        if (song) AddRow(song);
  if (engine::Node* content = Content()) FitContentHeight(*content);
}

// Builds the play list from the rows on screen, not from the store. Rows A, B, C get orders 0, 1,
// 2; the shuffled list, say C, A, B, is renumbered 0, 1, 2 in its own sequence.
void Controller::UpdateCurrentList() {
  std::vector<std::shared_ptr<MusicItem>> inOrder, shuffled;
  int position = 0;
  for (Node* row : Rows()) {
    row->Data->order = position;
    auto copy = CopySongInfo(*row->Data);
    copy->order = position++;
    // Files and lyrics come from the catalogue entry where one is found, and otherwise from the
    // row's own song.
    if (auto catalog = PlaylistManager::GetItem(copy->id, PlaylistManager::GetGroup(copy->music_id))) {
      copy->files = catalog->files;
      copy->lyrics = catalog->lyrics;
    } else {
      copy->files = row->Data->files;
      copy->lyrics = row->Data->lyrics;
    }
    inOrder.push_back(copy);
    // The shuffled list needs its own song objects, because its renumbering would otherwise
    // overwrite the orders in inOrder.
    shuffled.push_back(std::make_shared<MusicItem>(*copy));
  }
  Util::SceneNode::Shuffle(shuffled);
  for (size_t j = 0; j < shuffled.size(); ++j) {
    shuffled[j] = std::make_shared<MusicItem>(*shuffled[j]);
    shuffled[j]->order = static_cast<int>(j);
  }
  auto wrap = [](std::vector<std::shared_ptr<MusicItem>> songs) {
    auto group = std::make_shared<MusicGroup>();
    group->id = 0;
    group->title = "title";
    group->artist = "artist";
    group->type = "type";
    // The count is taken before songs is moved from below; afterwards it could no longer be relied
    // on.
    group->songs = static_cast<int>(songs.size());
    *group->items = std::move(songs);
    return group;
  };
  auto list = std::make_shared<Data::Request::PlayerList>(wrap(std::move(inOrder)), wrap(std::move(shuffled)));
  // Update marks rows only while the current list has this flag.
  list->IsPlaylist = true;
  Sound::Manager::CurrentMusicList(std::move(list));
}

// UpdateCurrentList has to come first: it writes the order that Play receives as the start index,
// and puts in place the list this index refers to. Shuffle is turned off so that the index refers
// to row order. Taps in Edit mode are ignored.
void Controller::PlayTarget(Node* row) {
  if (_mode != Mode::List || !row || !row->Data) return;
  UpdateCurrentList();
  Sound::Manager::Stop();
  Sound::Manager::SetShuffle(false);
  Sound::Manager::Play(row->Data->order);
}

void Controller::OnFeatureEdit() {
  if (_mode == Mode::Edit) return;
  SetMode(Mode::Edit);
  OnFeatureButtonHandler("edit");
  StopForEditing();
}

void Controller::StopForEditing() {
  // Editing starts without music: the now-playing bar goes with it.
  Sound::Manager::Stop();
  Sound::Manager::IsPlayed(false);
}

// Without unsaved changes the cancel step runs at once; otherwise it is handed to the
// confirmation. It leaves Edit mode before reloading.
void Controller::OnFeatureCancel() {
  auto cancel = Guard([this] {
    SetMode(Mode::List);
    Reload();
    OnFeatureButtonHandler("cancel");
  });
  if (HasUnsavedChanges())
    ConfirmLeavingEdit(cancel);
  else
    cancel();
}

// Writes the rows and texts into a freshly loaded list, so the other playlists are stored as they
// are now. An existing playlist whose id is no longer stored is appended again under that id.
void Controller::OnFeatureSave() {
  auto stored = PlaylistManager::Load();
  std::vector<std::shared_ptr<MusicItem>> songs;
  for (Node* row : Rows()) songs.push_back(row->Data);
  std::string title = TitleText();
  if (title.empty()) title = PlaylistManager::DefaultTitle;
  // The picture label only shows the playlist's text (it may be cut there), so that text is kept.
  Playlist saved(_isNew ? PlaylistManager::CreateNewId() : _playlist.Id(), title, DescriptionText(),
                 _playlist.Picture(), songs);
  auto same = std::find_if(stored.begin(), stored.end(), [&](const Playlist& p) { return !_isNew && p.Id() == saved.Id(); });
  if (same != stored.end())
    same->UpdateData(saved.Id(), saved.Title(), saved.Desc(), saved.Picture(), saved.Items());
  else
    stored.push_back(saved);
  // Failing here leaves _playlist, _isNew and the mode untouched, so the edits stay on screen and
  // saving can be tried again.
  if (!PlaylistManager::Save(stored)) {
    engine::log::Error("プレイリストを保存できませんでした");
    AlertNotSaved();
    return;
  }
  _playlist = std::move(saved);
  // From now on a save updates this entry; left true, the next save would create a second playlist
  // with a new id.
  _isNew = false;
  RememberOpenedTexts();
  SetMode(Mode::List);
  UpdateCurrentList();
  IsDirty = false;
  OnFeatureButtonHandler("save");
}

void Controller::OnFeatureRemove() {
  MessageBox::Confirm(
      Localize::_("確認"), Localize::_("このプレイリストを削除しますか？"),
      Guard([this](bool yes) {
        if (yes) RemovePlaylist();
      }),
      Localize::_("削除"), Localize::_("キャンセル"), MessageBox::ButtonColor::Red, MessageBox::ButtonColor::Gray);
}

// Works on the stored list by id. The "remove" handler call is made only if saving succeeded.
void Controller::RemovePlaylist() {
  auto stored = PlaylistManager::Load();
  for (auto it = stored.begin(); it != stored.end() && !it->Id().empty(); ++it)
    if (it->Id() == _playlist.Id()) {
      // Erasing invalidates the iterator, so the loop must end here.
      stored.erase(it);
      break;
    }
  if (!PlaylistManager::Save(stored)) {
    AlertNotSaved();
    return;
  }
  OnFeatureButtonHandler("remove");
}

// Runs each frame and sets the mark on every row anew. With no playlist playing, current stays
// null and all marks go off.
void Controller::Update(float) {
  const auto& list = Sound::Manager::CurrentMusicList();
  std::shared_ptr<MusicItem> current;
  if (Boot::Controller::IsInitialized && Sound::Manager::IsPlaying() && list && list->IsPlaylist) current = CurrentSong();
  const bool shuffled = Sound::Manager::GetShuffle() != 0;
  const int index = Sound::Manager::GetCurrentIndex();
  int position = 0;
  for (Node* row : Rows()) {
    const auto& song = row->Data;
    // The same song may be in the list twice, so in row order the position must match as well:
    // with it at rows 1 and 4 and index 4, only row 4 is marked. While shuffled, the index does
    // not refer to row positions, so both are marked.
    row->SetMarked(current && song && song->music_id == current->music_id && song->id == current->id &&
                   (shuffled || position == index));
    ++position;
  }
}

}  // namespace PlaylistItemView

using namespace PlaylistItemView;
ENGINE_REGISTER_COMPONENT(AddButton, "Musics.PlaylistItemView.AddButton", );
ENGINE_REGISTER_COMPONENT(EditButton, "Musics.PlaylistItemView.EditButton", );
ENGINE_REGISTER_COMPONENT(RemoveButton, "Musics.PlaylistItemView.RemoveButton", );
ENGINE_REGISTER_COMPONENT(CancelButton, "Musics.PlaylistItemView.CancelButton", );
ENGINE_REGISTER_COMPONENT(SaveButton, "Musics.PlaylistItemView.SaveButton", );
ENGINE_REGISTER_COMPONENT(PlaylistItemView::Node, "Musics.PlaylistItemView.Node", );
// The buttons and input fields bound here may be absent from a scene; the controller tests each
// for null before using it.
ENGINE_REGISTER_COMPONENT(PlaylistItemView::Controller, "Musics.PlaylistItemView.Controller",
                          .Field("_scrollView", &PlaylistItemView::Controller::_scrollView)
                              .Field("_nodeTemplate", &PlaylistItemView::Controller::_nodeTemplate)
                              .Field("_addButton", &PlaylistItemView::Controller::_addButton)
                              .Field("_editButton", &PlaylistItemView::Controller::_editButton)
                              .Field("_removeButton", &PlaylistItemView::Controller::_removeButton)
                              .Field("_cancelButton", &PlaylistItemView::Controller::_cancelButton)
                              .Field("_saveButton", &PlaylistItemView::Controller::_saveButton)
                              .Field("_titleInputField", &PlaylistItemView::Controller::_titleInputField)
                              .Field("_descInputField", &PlaylistItemView::Controller::_descInputField));

}  // namespace Tessera::Musics
