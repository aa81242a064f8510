/*
 * Fills the scrolling body of a movie page and swaps the movie in place. LoadData keeps the list
 * and the shown item, scrolls to the top and hands each part its data, waiting for parts that have
 * not started. The previous and next buttons pick an item by its order, the teaser passes its own,
 * and all three end in OpenInPlace, which unloads the video and calls LoadData again with the same
 * list. Awake has to find the parts first; a missing one is skipped.
 */
#include "movies/PageScrollView.h"

#include "core/App.h"
#include "movies/Column.h"
#include "movies/Parts.h"
#include "platform/engine/registry.h"

namespace Tessera::Movies::PageView::ScrollView {

void Controller::Awake() {
  _scrollView = node().GetComponent<engine::ScrollView>();
  _content = FindPartNode(*this, "Content");
  _videoNode = FindPart<VideoNode::Controller>(*this, "Content/VideoNode");
  _title = FindPart<engine::Text>(*this, "Content/TitleNode/Text");
  _descNode = FindPart<DescNode::Controller>(*this, "Content/DescNode");
  _nextVideoNode = FindPart<NextVideoNode::Controller>(*this, "Content/NextVideoNode");
  if (_videoNode) {
    _videoNode->OnNextMovie = Guard([this] { OpenInPlace(GetNextItem()); });
    _videoNode->OnPrevMovie = Guard([this] { OpenInPlace(GetPrevItem()); });
    _videoNode->OnSwtichToFullscreen = Guard([this] { OnSwtichToFullscreen(); });
    _videoNode->OnSwtichToRestorescreen = Guard([this] { OnSwtichToRestorescreen(); });
    _videoNode->OnDownloadMovie = Guard([this] {
      if (_listItem) OnDownloadMovie(*_listItem);
    });
  }
  if (_nextVideoNode) _nextVideoNode->OnSelect = Guard([this](const MovieListItem& item) { OpenInPlace(&item); });
}

// Polls every 10 ms until the part has started, then cancels its own timer and fills once. The
// captured index is the slot push_back is about to use, because the lambda is built before the
// push.
void Controller::WhenStarted(BaseBehaviour& part, std::function<void()> fill) {
  if (part.GetIsStarted()) return fill();
  _startWaits.push_back(engine::StartRepeating(
      10,
      [this, &part, fill = std::move(fill), index = _startWaits.size()] {
        if (!part.GetIsStarted()) return;
        _startWaits[index].Cancel();
        fill();
      },
      engine::FirstTick::AtOnce, lifetime()));
}

void Controller::LoadData(const MovieList& data, const MovieListItem& item) {
  _data = data;
  _listItem = item;
  // A wait left from the previous movie would otherwise fill a late part with the old item over
  // the new one.
  for (auto& wait : _startWaits) wait.Cancel();
  _startWaits.clear();
  MoveToScrollTop();
  if (_videoNode) WhenStarted(*_videoNode, [this, item] { _videoNode->LoadData(_data, item); });
  if (_descNode) WhenStarted(*_descNode, [this, item] { _descNode->SetText(item.body); });
  if (_title) _title->text = ClippedText(item.title, kMaxTitleBytes);
  if (_nextVideoNode) WhenStarted(*_nextVideoNode, [this, item] { _nextVideoNode->LoadData(_data, item); });
  if (_content)
    if (auto* group = _content->GetComponent<engine::VerticalLayoutGroup>()) group->Rebuild();
}

const MovieListItem* Controller::ItemWithOrder(int order) const {
  if (!_data.items()) return nullptr;
  for (const auto& movie : *_data.items())
    if (movie.order == order) return &movie;
  return nullptr;
}

// Orders count from 1. In a list of 5, order 5 gives 6, which is size + 1 and wraps to 1; a single
// movie is its own next.
const MovieListItem* Controller::GetNextItem() const {
  if (!_listItem || !_data.items()) return nullptr;
  int order = _listItem->order + 1;
  if (order == int(_data.items()->size()) + 1) order = 1;
  return ItemWithOrder(order);
}

const MovieListItem* Controller::GetPrevItem() const {
  if (!_listItem || !_data.items()) return nullptr;
  int order = _listItem->order - 1;
  // With 5 movies, order 1 gives 0 and wraps to 5.
  if (order < 1) order = int(_data.items()->size());
  return ItemWithOrder(order);
}

void Controller::OpenInPlace(const MovieListItem* item) {
  if (!item || !(App::IsOnline() || OpensOffline(*item))) return;
  const MovieListItem chosen = *item;  // `item` lives in the list LoadData replaces
  Unload();
  LoadData(_data, chosen);
}

VideoNode::Bridge Controller::GetVideoBridge() const { return _videoNode ? _videoNode->GetBridge() : VideoNode::Bridge{}; }

void Controller::Unload() {
  if (_videoNode) _videoNode->Unload();
}

void Controller::MoveToScrollTop() {
  if (!_scrollView) return;
  // Movement left from a flick would carry the view away from the top again.
  _scrollView->StopMovement();
  _scrollView->SetVerticalNormalizedPosition(1);
}

void Controller::Update(float) {
  if (_content) FitColumnHeight(*_content);
}

ENGINE_REGISTER_COMPONENT(Controller, "Tessera.Movies.PageView.ScrollView.Controller", );

}  // namespace Tessera::Movies::PageView::ScrollView
