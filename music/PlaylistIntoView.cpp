/*
 * Fills a panel with one row per stored playlist and appends the songs it was given to the
 * playlist whose row is tapped. LoadData keeps the songs and builds the rows, so it has to run
 * before a tap can add anything. AddTo then reads the store again, changes the one entry and
 * writes the whole list back. It raises OnHide only after a successful save, while the close
 * button raises OnClose.
 */
#include "music/PlaylistIntoView.h"

#include "music/Dialogs.h"
#include "music/Playback.h"
#include "music/PlaylistManager.h"
#include "music/PlaylistView.h"
#include "music/Rows.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "platform/log.h"

#include <algorithm>
#include <stdexcept>

namespace Tessera::Musics::PlaylistIntoView {

using Data::Request::MusicItem;
using Data::Request::Playlist;

void Controller::Awake() {
  OnButtonAt(*this, "Close", [this] { OnClose(); });
}

void Controller::Transition(Musics::PlaylistIntoView::Transition type, std::function<void()> callback) {
  switch (type) {
    case Transition::Show: return SlideTo({Axis::Y, 569, false}, {}, std::move(callback));
    case Transition::Hide: return SlideTo({Axis::Y, -569, true}, {}, std::move(callback));
  }
  throw std::out_of_range("PlaylistIntoView: no such transition");
}

void Controller::SetDefaultPosition() { PlaceAt({Axis::Y, -569, true}); }

void Controller::LoadData(std::shared_ptr<MusicItem> song) {
  LoadData(std::vector<std::shared_ptr<MusicItem>>{std::move(song)});
}

void Controller::LoadData(std::vector<std::shared_ptr<MusicItem>> songs) {
  _songs = std::move(songs);
  engine::Node* content = _scrollView ? _scrollView->content : nullptr;
  if (!content) return;
  ClearChildren(*content);
  for (const auto& playlist : PlaylistManager::Load()) {
    engine::Node* row = engine::InstantiateTemplate(_playlistNodeTemplate, *content);
    auto* playlistRow = row ? row->GetComponent<PlaylistView::Node>() : nullptr;
    if (!playlistRow) continue;
    row->SetName("IntoNode_" + playlist.Id());
    playlistRow->SetData(playlist);
    playlistRow->OnClick = Guard([this](PlaylistView::Node* tapped) { AddTo(tapped->Playlist); });
  }
  FitContentHeight(*content);
  ScrollToTop(*_scrollView);
}

// Finds the playlist by id in a fresh load rather than using the row's copy, so songs stored since
// the row was built are kept. If the id is gone, nothing happens.
void Controller::AddTo(const Playlist& target) {
  auto stored = PlaylistManager::Load();
  auto found = std::find_if(stored.begin(), stored.end(), [&](const Playlist& p) { return p.Id() == target.Id(); });
  if (found == stored.end()) return;
  auto items = found->Items();
  // Songs already in the playlist are appended again: adding B to A, B gives A, B, B. Null songs
  // are skipped.
  for (const auto& song : _songs)
    if (song) items.push_back(CopySongInfo(*song));
  found->UpdateData(target.Id(), target.Title(), target.Desc(), target.Picture(), std::move(items));
  // On failure the panel stays open and _songs is kept, so another tap can retry.
  if (!PlaylistManager::Save(stored)) {
    AlertNotSaved();
    return;
  }
  engine::log::Info("プレイリストに追加しました: {}", target.Id());
  OnHide();
}

}  // namespace Tessera::Musics::PlaylistIntoView

namespace Tessera::Musics {
ENGINE_REGISTER_COMPONENT(PlaylistIntoView::Controller, "Musics.PlaylistIntoView.Controller",
                          .Field("_scrollView", &PlaylistIntoView::Controller::_scrollView)
                              .Field("_playlistNodeTemplate", &PlaylistIntoView::Controller::_playlistNodeTemplate));
}  // namespace Tessera::Musics
