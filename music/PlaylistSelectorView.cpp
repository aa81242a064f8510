/*
 * Fills a scroll view with a header, song rows and a spacer per album, and keeps the picked songs
 * in a second list of albums. A tap on a check box goes from the row's event to Toggle, which
 * changes that list, then the row's check marks, and then reports whether anything is picked.
 * Loading albums starts a new selection, so picks have to be read before the next load. The view
 * slides vertically.
 */
#include "music/PlaylistSelectorView.h"

#include "music/CoverImage.h"
#include "music/Playback.h"
#include "music/Rows.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "shell/Fade.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Tessera::Musics::PlaylistSelectorView {

using Data::Request::MusicGroup;
using Data::Request::MusicItem;

// Data is read at the moment of the tap, so the handler can be wired before SetData gives the row
// its song.
void ItemNode::Awake() {
  OnButtonAt(*this, "Check", [this] { OnCheckClick(Data, this); });
}

// The song must not be null. The title is read through Data because the parameter has been moved
// from; number 7 is shown as "07. ".
void ItemNode::SetData(int number, std::shared_ptr<MusicItem> song) {
  Data = std::move(song);
  SetLabel(node(), "Number", fmt::format("{:02}. ", number));
  SetLabel(node(), "Title", Data->title);
  SetChecked(false);
}

void ItemNode::SetChecked(bool checked) {
  SetActiveAt(node(), "Check/On", checked);
  SetActiveAt(node(), "Check/Off", !checked);
}

void Controller::Transition(Musics::PlaylistSelectorView::Transition type, std::function<void()> callback) {
  switch (type) {
    case Transition::Show: return SlideTo({Axis::Y, 569, false}, Guard([this] { IsActive = true; }), std::move(callback));
    case Transition::Hide:
      // Cleared before the slide begins, so the selector already counts as inactive while it moves
      // out.
      IsActive = false;
      return SlideTo({Axis::Y, -569, true}, {}, std::move(callback));
  }
  // Both enumerators return above, so this is reached only by a value cast from outside the enum.
  throw std::out_of_range("PlaylistSelectorView: no such transition");
}

void Controller::SetDefaultPosition() {
  IsActive = false;
  PlaceAt({Axis::Y, -569, true});
}

engine::Node* Controller::Add(const std::string& templatePath, const std::string& name) {
  engine::Node* content = _scrollView ? _scrollView->content : nullptr;
  engine::Node* row = content ? engine::InstantiateTemplate(templatePath, *content) : nullptr;
  if (row) row->SetName(name);
  return row;
}

// The albums and the selection are replaced even when there is no scroll view to show them.
void Controller::LoadData(const Albums& albums) {
  _group = albums;
  _selected.clear();
  engine::Node* content = _scrollView ? _scrollView->content : nullptr;
  if (!content) return;
  ClearChildren(*content);
  for (const auto& album : _group) {
    if (!album) continue;
    const std::string id = std::to_string(album->id);
    if (engine::Node* header = Add(_headerTemplate, "SelectorGroup_" + id)) {
      SetLabel(*header, "Title", album->title);
      SetLabel(*header, "Type", album->type);
      if (auto* cover = CoverAt(*header, "Icon")) cover->ShowAlbum(*album);
    }
    // Numbering restarts for each album and counts the rows made, not the songs' order values:
    // songs with orders 1 and 3 show as 01 and 02, while their row names keep 1 and 3.
    int number = 1;
    for (const auto& song : *album->items) {
      if (!song) continue;
      engine::Node* row = Add(_itemTemplate, fmt::format("SelectorItem_{}_{}", album->id, song->order));
      auto* item = row ? row->GetComponent<ItemNode>() : nullptr;
      if (!item) continue;
      item->SetData(number++, song);
      item->OnCheckClick = Guard([this](std::shared_ptr<MusicItem> picked, ItemNode* tapped) { Toggle(picked, tapped); });
    }
    Add(_spacerTemplate, "SelectorSpacer_" + id);
  }
  // The height is fitted once all rows exist, and before scrolling. The scroll view is not null
  // here, since the content came from it.
  FitContentHeight(*content);
  ScrollToTop(*_scrollView);
}

namespace {

// The album's song with this `order`, or the end of its songs.
auto SongByOrder(const MusicGroup& album, int order) {
  return std::find_if(album.items->begin(), album.items->end(), [order](const auto& s) { return s && s->order == order; });
}

// Takes over the album's description without its songs; Toggle adds the picked ones and updates
// the count.
std::shared_ptr<MusicGroup> EntryFor(const MusicGroup& album) {
  auto entry = std::make_shared<MusicGroup>();
  entry->id = album.id;
  entry->title = album.title;
  entry->artist = album.artist;
  entry->type = album.type;
  return entry;
}

}  // namespace

// A song found in the selection is removed; otherwise it is looked up in the loaded albums and a
// copy is added. Songs of one album stay in the order picked, so picking order 3 and then 1 lists
// 3 first. A song found in neither place changes nothing and raises no event.
void Controller::Toggle(const std::shared_ptr<MusicItem>& song, ItemNode* row) {
  if (!song) return;
  auto byId = [&](const auto& album) { return album && album->id == song->music_id; };
  auto entry = std::find_if(_selected.begin(), _selected.end(), byId);
  if (entry != _selected.end()) {
    auto picked = SongByOrder(**entry, song->order);
    if (picked != (*entry)->items->end()) {
      (*entry)->items->erase(picked);
      (*entry)->songs = static_cast<int>((*entry)->items->size());
      // An emptied album is dropped, so a non-empty selection means that a song is picked. This
      // invalidates the iterator, which is not used again; picking from the album later puts it at
      // the end.
      if ((*entry)->items->empty()) _selected.erase(entry);
      if (row) row->SetChecked(false);
      OnCheckClick(!_selected.empty());
      return;
    }
  }
  auto album = std::find_if(_group.begin(), _group.end(), byId);
  if (album == _group.end()) return;
  auto source = SongByOrder(**album, song->order);
  if (source == (*album)->items->end()) return;
  // Points the iterator at the new entry, so the lines below serve a new and an existing album
  // alike.
  if (entry == _selected.end()) entry = _selected.insert(_selected.end(), EntryFor(**album));
  (*entry)->items->push_back(CopySongInfo(**source));
  (*entry)->songs = static_cast<int>((*entry)->items->size());
  if (row) row->SetChecked(true);
  OnCheckClick(!_selected.empty());
}

}  // namespace Tessera::Musics::PlaylistSelectorView

namespace Tessera::Musics {
ENGINE_REGISTER_COMPONENT(PlaylistSelectorView::ItemNode, "Musics.PlaylistSelectorView.ItemNode", );
ENGINE_REGISTER_COMPONENT(PlaylistSelectorView::Controller, "Musics.PlaylistSelectorView.Controller",
                          .Field("_scrollView", &PlaylistSelectorView::Controller::_scrollView)
                              .Field("_headerTemplate", &PlaylistSelectorView::Controller::_headerTemplate)
                              .Field("_itemTemplate", &PlaylistSelectorView::Controller::_itemTemplate)
                              .Field("_spacerTemplate", &PlaylistSelectorView::Controller::_spacerTemplate));
}  // namespace Tessera::Musics
