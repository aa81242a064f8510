#pragma once
// VideoNode.Cover.Controller: the movie page's cover. Besides the shared
// controls it has the download, full-screen, restore, next and previous
// buttons; its events go up to the video node.

#include "movies/Share/Cover.h"

namespace Tessera::Movies::PageView::ScrollView::VideoNode::Cover {

class Controller : public Share::Cover::Controller {
 public:
  // The movie is on disk already: no download button.
  bool DisableDownloadButton = false;
  // The movie has a video file; without one only next and previous show.
  bool HasVideo = true;

  engine::Event<> OnSwtichToFullscreen;
  engine::Event<> OnSwtichToRestorescreen;
  engine::Event<> OnNextMovie;
  engine::Event<> OnPrevMovie;
  engine::Event<> OnDownloadMovie;

  void SetLoadingState() override;
  void ChangeButtonAtShow() override;
  void ChangeButtonAtHide() override;
  bool IsFullscreen() const { return _isFullscreen; }

 protected:
  void Start() override;

 private:
  // Runs `handler` on every tap of the button node.
  engine::Node* Button(const char* name, std::function<void()> handler);
  void ShowOwnButtons(bool shown);
  void OnFullscreenButton();
  void OnRestorescreenButton();

  bool _isFullscreen = false;
  engine::Node* _downloadButton = nullptr;
  engine::Node* _fullscreenButton = nullptr;
  engine::Node* _restorescreenButton = nullptr;
  engine::Node* _nextButton = nullptr;
  engine::Node* _prevButton = nullptr;
};

}  // namespace Tessera::Movies::PageView::ScrollView::VideoNode::Cover
