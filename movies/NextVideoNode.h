#pragma once
// PageView.ScrollView.NextVideoNode.Controller: the teaser under the
// description for the movie before this one in the list order (the last
// one for the first). A cover blocks it while the movie loads and, offline,
// when the teased movie cannot be opened.

#include "core/BaseBehaviour.h"
#include "movies/MovieFiles.h"
#include "movies/VideoNode/VideoNode.h"
#include "platform/engine/ui/graphics.h"

#include <optional>

namespace Tessera::Movies::PageView::ScrollView::NextVideoNode {

class Controller : public BaseBehaviour {
 public:
  // Scene field: the video node whose loading the cover waits on.
  VideoNode::Controller* _videoNode = nullptr;

  // Raised by a tap while not covered, with the teased movie.
  engine::Event<const MovieListItem&> OnSelect;

  // Teases the movie before `item`; hides the teaser when there is none.
  void LoadData(const MovieList& data, const MovieListItem& item);
  const std::optional<MovieListItem>& NextListItem() const { return _nextListItem; }

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;

 private:
  std::optional<MovieListItem> _nextListItem;
  bool _nextOpensOffline = false;
  unsigned _shownLoad = 0;
  engine::Image* _icon = nullptr;
  engine::Text* _title = nullptr;
  engine::Node* _cover = nullptr;
};

}  // namespace Tessera::Movies::PageView::ScrollView::NextVideoNode
