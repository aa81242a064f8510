#pragma once
// PageView.Controller: the page of one movie: its scroll view, the
// full-screen view and the download view ("ScrollView",
// "FullscreenVideoView", "DownloadView"). It tells the screen whether its
// back button may be used: not while a download runs or in full screen.

#include "core/BaseBehaviour.h"
#include "movies/DownloadView.h"
#include "movies/FullscreenVideoView.h"
#include "movies/MovieFiles.h"
#include "movies/PageScrollView.h"

namespace Tessera::Movies::PageView {

class Controller : public BaseBehaviour {
 public:
  engine::Event<bool> OnSwtichBackButton;
  bool IsShowed = false;

  // Once the page has started: the scroll view shows `item`.
  void LoadData(const MovieList& data, const MovieListItem& item);
  void Show();
  void Hide();
  // Leaving the page: the video unloads and a running download ends.
  void Unload();
  void SwitchToFullscreen();
  void SwitchToRestorescreen();

 protected:
  void Awake() override;

 private:
  void OnDownloadMovie(const MovieListItem& item);
  void CloseDownloadView();

  ScrollView::Controller* _scrollView = nullptr;
  FullscreenVideoView::Controller* _fullscreenVideoView = nullptr;
  DownloadView::Controller* _downloadView = nullptr;
  MovieList _scrollData;
  bool _pageStarted = false;
  engine::TimerHandle _startCheck;
};

}  // namespace Tessera::Movies::PageView
