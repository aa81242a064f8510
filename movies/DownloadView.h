#pragma once
// PageView.DownloadView.Controller: saves a movie for offline viewing. The
// whole MP4 comes in one download with progress, written beside its place
// in the cache and renamed into it only once all of it has arrived, so the
// player never finds a part. "PercentText" shows the progress; "CancelButton"
// ends the download.

#include "core/BaseBehaviour.h"
#include "movies/MovieFiles.h"
#include "movies/SteppedFade.h"
#include "platform/http.h"

#include <cstdint>
#include <string>

namespace Tessera::Movies::PageView::DownloadView {

class Controller : public BaseBehaviour {
 public:
  // The limit for the whole download.
  static inline double TimeoutSeconds = 75;

  engine::Event<> OnCancelDownload;
  engine::Event<> OnCompleteDownload;

  // Activates the view (once it has started, when it had not) and fades it in.
  void Show(bool fade);
  // Fades the view out, then deactivates it when `active` is true.
  void Hide(bool active);
  // Starts downloading `item`; ignored while a download runs.
  void BeginDownload(const MovieListItem& item);
  // The cancel button: ends a running download and raises OnCancelDownload.
  void Cancel();
  // Ends a running download without a word and closes the view at once (the page is left).
  void Abandon();
  bool IsDownloading() const { return _request != 0; }

 protected:
  void Awake() override;

 private:
  void OnProgress(int64_t received, int64_t total);
  void OnFinished(const engine::http::Response& response);
  void Fail(const std::string& why);
  void ShowPercent(int percent);
  void StopRequest();

  SteppedFade _fade;
  engine::Text* _percentText = nullptr;
  engine::http::RequestId _request = 0;
  unsigned _download = 0;
  std::string _movieId;
  engine::TimerHandle _startWait;
};

}  // namespace Tessera::Movies::PageView::DownloadView
