#pragma once
// VideoNode.Thumbnail.Controller: the movie's first picture over the video
// surface, shown until playback starts.

#include "core/BaseBehaviour.h"
#include "movies/MovieFiles.h"
#include "platform/engine/ui/graphics.h"

namespace Tessera::Movies::PageView::ScrollView::VideoNode::Thumbnail {

class Controller : public BaseBehaviour {
 public:
  bool isShowed = false;

  // The picture of `item`; a picture of an earlier movie arriving late is dropped.
  void LoadImage(const MovieListItem& item);
  void Show();
  void Hide();
  // The alpha of its canvas group (the full-screen view hides it while it moves).
  void SetVisible(bool visible);

 protected:
  void Awake() override;

 private:
  engine::Image* _image = nullptr;
  engine::CanvasGroup* _group = nullptr;
  unsigned _shownLoad = 0;
};

}  // namespace Tessera::Movies::PageView::ScrollView::VideoNode::Thumbnail
