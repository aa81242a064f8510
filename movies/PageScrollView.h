#pragma once
// PageView.ScrollView.Controller: the scrolling body of the movie page: the
// video node, the title, the description and the next-video teaser
// ("Content/VideoNode", "Content/TitleNode", "Content/DescNode",
// "Content/NextVideoNode"). The previous and next buttons and the teaser
// change the movie in place.

#include "core/BaseBehaviour.h"
#include "movies/DescNode.h"
#include "movies/MovieFiles.h"
#include "movies/NextVideoNode.h"
#include "movies/VideoNode/VideoNode.h"
#include "platform/engine/ui/scroll_view.h"

#include <optional>

namespace Tessera::Movies::PageView::ScrollView {

class Controller : public BaseBehaviour {
 public:
  static constexpr size_t kMaxTitleBytes = 400;

  engine::Event<> OnSwtichToFullscreen;
  engine::Event<> OnSwtichToRestorescreen;
  engine::Event<const MovieListItem&> OnDownloadMovie;

  // Fills the four nodes for `item`, each as soon as it has started.
  void LoadData(const MovieList& data, const MovieListItem& item);
  // The movie whose order follows (or precedes) the shown one's, wrapping
  // round the list; null when no movie has that order.
  const MovieListItem* GetNextItem() const;
  const MovieListItem* GetPrevItem() const;
  VideoNode::Bridge GetVideoBridge() const;
  void Unload();
  void MoveToScrollTop();
  const std::optional<MovieListItem>& ListItem() const { return _listItem; }

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;

 private:
  const MovieListItem* ItemWithOrder(int order) const;
  // Opens `item` in place when it may be opened; unloads the shown movie first.
  void OpenInPlace(const MovieListItem* item);
  // Runs `fill` once `part` has started (in this call when it has).
  void WhenStarted(BaseBehaviour& part, std::function<void()> fill);

  engine::ScrollView* _scrollView = nullptr;
  engine::Node* _content = nullptr;
  VideoNode::Controller* _videoNode = nullptr;
  engine::Text* _title = nullptr;
  DescNode::Controller* _descNode = nullptr;
  NextVideoNode::Controller* _nextVideoNode = nullptr;
  MovieList _data;
  std::optional<MovieListItem> _listItem;
  std::vector<engine::TimerHandle> _startWaits;
};

}  // namespace Tessera::Movies::PageView::ScrollView
