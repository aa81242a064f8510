/*
 * Chooses the movie to tease by its order number and shows its title and picture. LoadData keeps
 * the choice in _nextListItem, which the tap handler and Update read, and deactivates the node
 * when no movie matches. Update sets the cover each frame from the video node's loading state and
 * the network.
 */
#include "movies/NextVideoNode.h"

#include "core/App.h"
#include "movies/Parts.h"
#include "platform/engine/registry.h"
#include "platform/log.h"
#include "shell/Fade.h"

namespace Tessera::Movies::PageView::ScrollView::NextVideoNode {

void Controller::Awake() {
  _icon = FindPart<engine::Image>(*this, "Icon");
  _title = FindPart<engine::Text>(*this, "TitleBox/Title");
  _cover = FindPartNode(*this, "Cover");
  if (auto* touch = FindPart<engine::Button>(*this, "TouchArea"))
    Shell::OnTap(*touch, Guard([this] {
                   if (_nextListItem) OnSelect(*_nextListItem);
                 }));
}

void Controller::LoadData(const MovieList& data, const MovieListItem& item) {
  _nextListItem.reset();
  const int order = item.order;
  const int count = data.items() ? int(data.items()->size()) : 0;
  engine::log::Info("now oder {} {}", order, item.body);
  engine::log::Info("next {}", order - 1);
  // Order 3 looks for 2; order 1 wraps round to the count, so in a list of five it looks for 5.
  // This relies on orders running from 1 without gaps.
  const int wanted = order < 2 ? count : order - 1;
  if (data.items())
    for (const auto& movie : *data.items())
      if (movie.order == wanted) {
        _nextListItem = movie;
        break;
      }
  node().SetActive(_nextListItem.has_value());
  if (!_nextListItem) return;
  engine::log::Info(_nextListItem->body);
  // Asked once per load, so Update does not go to the disk each frame.
  _nextOpensOffline = OpensOffline(*_nextListItem);
  if (_title) _title->text = _nextListItem->title;
  if (_icon) {
    // The same image serves one movie after another; a late picture for an earlier movie carries
    // an older number and is dropped.
    const unsigned load = ++_shownLoad;
    ShowFirstPicture(*_icon, *_nextListItem,
                     [alive = lifetime(), this, load] { return !alive.expired() && load == _shownLoad; });
  }
}

void Controller::Update(float) {
  if (!_cover || !_nextListItem) return;
  // Without a video node set in the scene, nothing counts as loading.
  const bool loading = _videoNode && _videoNode->IsLoading();
  _cover->SetActive(loading || (!App::IsOnline() && !_nextOpensOffline));
}

ENGINE_REGISTER_COMPONENT(Controller, "Tessera.Movies.PageView.ScrollView.NextVideoNode.Controller",
                          .Field("_videoNode", &Controller::_videoNode));

}  // namespace Tessera::Movies::PageView::ScrollView::NextVideoNode
