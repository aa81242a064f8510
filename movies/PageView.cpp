/*
 * Joins the scroll view, the full-screen view and the download view of one movie page. Events
 * raised in the scroll view come here and either start a download or lend the video to the
 * full-screen view. Both paths switch the back button off through OnSwtichBackButton and must
 * switch it on again when they end. LoadData only takes effect after the first Show, which it
 * waits for on a timer.
 */
#include "movies/PageView.h"

#include "movies/Parts.h"
#include "movies/WindowFullscreen.h"
#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Movies::PageView {

void Controller::Awake() {
  _scrollView = FindPart<ScrollView::Controller>(*this, "ScrollView");
  _fullscreenVideoView = FindPart<FullscreenVideoView::Controller>(*this, "FullscreenVideoView");
  _downloadView = FindPart<DownloadView::Controller>(*this, "DownloadView");
  if (_scrollView) {
    _scrollView->OnSwtichToFullscreen = Guard([this] { SwitchToFullscreen(); });
    _scrollView->OnSwtichToRestorescreen = Guard([this] { SwitchToRestorescreen(); });
    _scrollView->OnDownloadMovie = Guard([this](const MovieListItem& item) { OnDownloadMovie(item); });
  }
  if (_downloadView) {
    _downloadView->OnCompleteDownload = Guard([this] {
      CloseDownloadView();
      // From now on the movie plays from its file, without a download button.
      if (_scrollView && _scrollView->ListItem()) {
        // The scroll view's own item is used, since its buttons may have changed the movie after
        // LoadData here. It is copied because the scroll view's LoadData overwrites the one it
        // holds.
        const MovieListItem item = *_scrollView->ListItem();
        _scrollView->Unload();
        _scrollView->LoadData(_scrollData, item);
      }
    });
    _downloadView->OnCancelDownload = Guard([this] { CloseDownloadView(); });
  }
}

void Controller::LoadData(const MovieList& data, const MovieListItem& item) {
  _scrollData = data;
  // Drops a load still waiting for the page, so that an earlier movie cannot replace this one.
  _startCheck.Cancel();
  _startCheck = engine::StartRepeating(
      10,
      [this, data, item] {
        if (!_pageStarted) {
          engine::log::Info("pageView : not started");
          return;
        }
        engine::log::Info("pageView : Started  listItenId : " + FirstPicturePath(item));
        _startCheck.Cancel();
        if (_scrollView) _scrollView->LoadData(data, item);
      },
      engine::FirstTick::AtOnce, lifetime());
}

void Controller::Show() {
  node().SetActive(true);
  // Hide does not clear this, so the wait in LoadData matters only before the first Show.
  _pageStarted = true;
  IsShowed = true;
}

void Controller::Hide() {
  node().SetActive(false);
  IsShowed = false;
}

void Controller::Unload() {
  _startCheck.Cancel();
  if (_downloadView && _downloadView->IsDownloading()) {
    _downloadView->Abandon();
    // OnDownloadMovie switched the back button off; an abandoned download has to give it back
    // here.
    OnSwtichBackButton(true);
  }
  if (_scrollView) _scrollView->Unload();
}

void Controller::OnDownloadMovie(const MovieListItem& item) {
  if (!_downloadView || _downloadView->IsDownloading()) return;
  _downloadView->Show(true);
  // Goes before BeginDownload, so that a download which ends within that call still leaves the
  // back button on.
  OnSwtichBackButton(false);
  _downloadView->BeginDownload(item);
}

void Controller::CloseDownloadView() {
  if (_downloadView) _downloadView->Hide(true);
  OnSwtichBackButton(true);
}

// A switch asked for while the view is still transforming is dropped, not queued, and the back
// button keeps its state.
void Controller::SwitchToFullscreen() {
  if (!_scrollView || !_fullscreenVideoView || _fullscreenVideoView->IsTransforming()) return;
  engine::log::Info("OnSwitchBackButtonHandler");
  OnSwtichBackButton(false);
  _fullscreenVideoView->ApplyBridge(_scrollView->GetVideoBridge(), {});
  SetWindowFullscreen(true);
}

void Controller::SwitchToRestorescreen() {
  if (!_fullscreenVideoView || _fullscreenVideoView->IsTransforming()) return;
  OnSwtichBackButton(true);
  _fullscreenVideoView->RestoreBridge();
  SetWindowFullscreen(false);
}

ENGINE_REGISTER_COMPONENT(Controller, "Tessera.Movies.PageView.Controller", );

}  // namespace Tessera::Movies::PageView
