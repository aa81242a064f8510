/*
 * Shows one album: a header, and one row per song, instantiated from a template under the scroll
 * view's content. A tap on a row travels from ItemNode's OnClick through the handler bound in
 * SetData to OnSelectNode, while the header's Favorite control hands the album's songs to
 * OnIntoPlaylist and does nothing until SetData has stored a group. Update compares the rows with
 * the song that plays and moves the playing mark.
 */
#include "music/ItemView.h"

#include "core/Util/Image.h"
#include "music/CoverImage.h"
#include "music/Manager.h"
#include "music/Playback.h"
#include "music/Rows.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "platform/log.h"
#include "shell/BootController.h"
#include "shell/Fade.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Tessera::Musics {

void ItemNode::Awake() {
  Shell::OnTap(*this, [this] { OnClick(_data); });
}

void ItemNode::SetData(int num, std::shared_ptr<Data::Request::MusicItem> song) {
  _data = std::move(song);
  _position = num;
  // The label counts from one and is padded to two digits, so num 0 reads "01. " and num 11 reads
  // "12. "; Position() stays zero-based.
  SetLabel(node(), "Number", fmt::format("{:02}. ", num + 1));
  SetLabel(node(), "Title", _data->title);
  node().localScale = {1, 1, 1};
}

void ItemNode::SetMarked(bool marked) {
  SetActiveAt(node(), "Number", !marked);
  Util::Image::SetOpacity(ImageAt(node(), "Icon"), marked ? 1 : 0);
}

namespace ItemView {

void Controller::Awake() {
  OnButtonAt(*this, "Header/Favorite", [this] {
    if (_group) OnIntoPlaylist(*_group->items);
  });
}

void Controller::Transition(Musics::ItemView::Transition type, std::function<void()> callback) {
  switch (type) {
    case Transition::Show:
      IsShow = true;
      return SlideTo({Axis::X, 0, false}, {}, std::move(callback));
    case Transition::Hide:
      IsShow = false;
      // SetDefaultPosition uses the same 640 for the hidden place, so the two have to change
      // together.
      return SlideTo({Axis::X, 640, true}, {}, std::move(callback));
  }
  throw std::out_of_range("ItemView: no such transition");
}

void Controller::SetDefaultPosition() {
  IsShow = false;
  PlaceAt({Axis::X, 640, true});
}

void Controller::SetData(std::shared_ptr<Data::Request::MusicGroup> album) {
  _group = std::move(album);
  Clear();
  SetLabel(node(), "Header/Title", _group->title);
  SetLabel(node(), "Header/Type", _group->type);
  if (auto* cover = CoverAt(node(), "Header/Icon")) cover->ShowAlbum(*_group);
  engine::Node* content = Content();
  if (!content) return;
  const auto& songs = *_group->items;
  for (size_t i = 0; i < songs.size(); ++i) {
    // An empty entry gets no row but still uses up its index, so positions keep matching the
    // album's item list: with entry 1 empty, the rows carry 0 and 2.
    if (!songs[i]) continue;
    engine::Node* row = engine::InstantiateTemplate(_itemNodeTemplate, *content);
    auto* item = row ? row->GetComponent<ItemNode>() : nullptr;
    if (!item) continue;
    row->SetName("ItemNode_" + std::to_string(songs[i]->id));
    item->SetData(static_cast<int>(i), songs[i]);
    // Rows start unmarked; the next Update marks the playing one again.
    item->SetMarked(false);
    const int position = static_cast<int>(i);
    item->OnClick = Guard([this, position](std::shared_ptr<Data::Request::MusicItem> song) {
      engine::log::Info("itemNodeOnClick");
      if (!OnSelectNode) return;
      engine::log::Info("OnSelectNode");
      OnSelectNode(std::move(song), position);
    });
  }
  FitContentHeight(*content);
}

void Controller::Clear() {
  if (engine::Node* content = Content()) ClearChildren(*content);
}

void Controller::ScrollToTop() {
  if (_scrollView) Musics::ScrollToTop(*_scrollView);
}

std::vector<ItemNode*> Controller::Rows() const { return RowsOf<ItemNode>(Content()); }

void Controller::Update(float) {
  std::shared_ptr<Data::Request::MusicItem> current;
  const auto& list = Sound::Manager::CurrentMusicList();
  // A playlist never marks a row here, even if it holds a song of this album: the playing list
  // must be an album list with this group's id.
  if (Boot::Controller::IsInitialized && Sound::Manager::IsPlaying() && list && !list->IsPlaylist && _group &&
      list->group && list->group->id == _group->id)
    current = CurrentSong();
  for (ItemNode* row : Rows()) {
    const auto& song = row->Data();
    // Both ids must match. With no current song every row gets its number back.
    row->SetMarked(current && song && song->music_id == current->music_id && song->id == current->id);
  }
}

}  // namespace ItemView

ENGINE_REGISTER_COMPONENT(ItemNode, "Musics.ItemNode", );
ENGINE_REGISTER_COMPONENT(ItemView::Controller, "Musics.ItemView.Controller",
                          .Field("_scrollView", &ItemView::Controller::_scrollView)
                              .Field("_itemNodeTemplate", &ItemView::Controller::_itemNodeTemplate));

}  // namespace Tessera::Musics
