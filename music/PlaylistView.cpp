/*
 * Shows the user's playlists as tappable rows in a scroll view that slides horizontally. Each fill
 * clears the rows and builds them anew, with the row for a new playlist first. A row's tap event
 * passes through the controller's own event, so a listener subscribes once and tells the rows
 * apart by their create flag and playlist.
 */
#include "music/PlaylistView.h"

#include "core/Localize.h"
#include "music/CoverImage.h"
#include "music/PlaylistManager.h"
#include "music/Rows.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "shell/Fade.h"

#include <stdexcept>

namespace Tessera::Musics::PlaylistView {

void Node::Awake() { Shell::OnTap(*this, [this] { OnClick(this); }); }

void Node::SetData(Data::Request::Playlist playlist) {
  IsCreate = false;
  Playlist = std::move(playlist);
  SetLabel(node(), "Title", Playlist.Title());
  if (auto* icon = CoverAt(node(), "Icon")) icon->ShowCacheFile(kIconFile, kPackagedIcon);
}

// The label shows the localized default title, while the playlist held by the row keeps the title
// it was given.
void Node::SetCreate(Data::Request::Playlist playlist) {
  IsCreate = true;
  Playlist = std::move(playlist);
  SetLabel(node(), "Title", Localize::_(PlaylistManager::DefaultTitle));
  if (auto* icon = CoverAt(node(), "Icon")) icon->ShowCacheFile(kNewIconFile, kPackagedNewIcon);
}

void Controller::Transition(Musics::PlaylistView::Transition type, std::function<void()> callback) {
  switch (type) {
    case Transition::Show: return SlideTo({Axis::X, 320, false}, {}, std::move(callback));
    case Transition::Hide: return SlideTo({Axis::X, -320, true}, {}, std::move(callback));
  }
  throw std::out_of_range("PlaylistView: no such transition");
}

// Uses the same values as Show, so the list starts in its shown place, whereas the song selector
// starts where its Hide ends.
void Controller::SetDefaultPosition() { PlaceAt({Axis::X, 320, false}); }

// Returns null without a scroll view, or when the template yields no row with a Node component;
// SetData then skips that row.
Node* Controller::AddRow(const std::string& name) {
  engine::Node* content = _scrollView ? _scrollView->content : nullptr;
  engine::Node* row = content ? engine::InstantiateTemplate(_playlistNodeTemplate, *content) : nullptr;
  auto* playlistRow = row ? row->GetComponent<Node>() : nullptr;
  if (!playlistRow) return nullptr;
  row->SetName(name);
  playlistRow->OnClick = Guard([this](Node* tapped) { OnSelectNode(tapped); });
  return playlistRow;
}

// Do not keep a Node pointer across a call, because the earlier rows are cleared first.
void Controller::SetData(const std::vector<Data::Request::Playlist>& playlists) {
  engine::Node* content = _scrollView ? _scrollView->content : nullptr;
  if (!content) return;
  ClearChildren(*content);
  // The new playlist's id is chosen now, against the ids stored at this moment. Refilling the list
  // after a save therefore gives this row an id that is not yet stored.
  if (Node* create = AddRow("PlaylistNode_Create"))
    create->SetCreate(Data::Request::Playlist(PlaylistManager::CreateNewId(), std::string(PlaylistManager::DefaultTitle),
                                              "", "", {}));
  for (const auto& playlist : playlists)
    if (Node* row = AddRow("PlaylistNode_" + playlist.Id())) row->SetData(playlist);
  FitContentHeight(*content);
}

std::vector<Node*> Controller::Rows() const { return RowsOf<Node>(_scrollView ? _scrollView->content : nullptr); }

}  // namespace Tessera::Musics::PlaylistView

namespace Tessera::Musics {
ENGINE_REGISTER_COMPONENT(PlaylistView::Node, "Musics.PlaylistView.Node", );
ENGINE_REGISTER_COMPONENT(PlaylistView::Controller, "Musics.PlaylistView.Controller",
                          .Field("_scrollView", &PlaylistView::Controller::_scrollView)
                              .Field("_playlistNodeTemplate", &PlaylistView::Controller::_playlistNodeTemplate));
}  // namespace Tessera::Musics
