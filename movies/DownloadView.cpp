/*
 * Runs one movie download at a time and shows its progress in a view that fades in and out.
 * BeginDownload gives each download a number, and its callbacks act only while that number is
 * still the latest. A nonzero _request means a download is running; OnFinished and StopRequest
 * clear it. Success raises OnCompleteDownload and the cancel button OnCancelDownload, while a
 * failure ends in an alert.
 */
#include "movies/DownloadView.h"

#include "api/RequestBase.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "movies/Parts.h"
#include "platform/engine/registry.h"
#include "platform/log.h"
#include "shell/Fade.h"

#include <algorithm>
#include <chrono>

namespace Tessera::Movies::PageView::DownloadView {

void Controller::Awake() {
  _fade.Bind(*this);
  _percentText = FindPart<engine::Text>(*this, "PercentText");
  if (auto* cancel = FindPart<engine::Button>(*this, "CancelButton")) Shell::OnTap(*cancel, Guard([this] { Cancel(); }));
}

void Controller::Show(bool fade) {
  node().SetActive(true);
  // Drops the wait of an earlier Show, so that two calls do not both start a fade.
  _startWait.Cancel();
  _startWait = WaitForCondition([this, alive = lifetime()] { return !alive.expired() && IsStarted; },
                                Guard([this, fade] {
                                  if (!fade) return _fade.SetAlpha(1);
                                  // Starts from transparent only when no fade is running; a Show
                                  // during a fade-out leaves the alpha where it is.
                                  if (_fade.direction() == SteppedFade::Direction::None) _fade.SetAlpha(0);
                                  _fade.In({});
                                }),
                                SteppedFade::kPeriodMs);
}

void Controller::Hide(bool active) {
  // A Show still waiting for the start would otherwise fade the view in again after this.
  _startWait.Cancel();
  _fade.Out(Guard([this, active] {
    if (active) node().SetActive(false);
  }));
}

void Controller::BeginDownload(const MovieListItem& item) {
  // Returns before the number is raised, so the running download's callbacks stay current.
  if (_request) {
    engine::log::Warning("movie {}: a download is running; {} is not started", _movieId, item.id);
    return;
  }
  _movieId = item.id;
  ShowPercent(0);
  auto target = LocalMovieFile(item);
  if (!target) return Fail("the movie has no video file the cache can hold");
  engine::log::Info("Movie download start : " + item.id);
  engine::http::Request request{
      .url = Request::MovieMp4Url(Request::Base::ReadAccessToken(), item.id),
      .timeout = std::chrono::milliseconds(static_cast<int64_t>(TimeoutSeconds * 1000)),
  };
  // A download stopped here may still report; only the latest one counts.
  const unsigned download = ++_download;
  // Compares the number copied at the start with the latest: the callbacks of download 3 do
  // nothing once StopRequest has raised the counter to 4.
  auto current = [this, download] { return download == _download; };
  _request = engine::http::Client::the().Download(
      std::move(request), *target, Guard([this, current](int64_t received, int64_t total) {
        if (current()) OnProgress(received, total);
      }),
      Guard([this, current](const engine::http::Response& response) {
        if (current()) OnFinished(response);
      }));
}

// 500 of 2000 bytes show 25; all 2000 would give 100 but show 99 until OnFinished. Without a
// positive total the text stays as it was.
void Controller::OnProgress(int64_t received, int64_t total) {
  // Whole percent of the bytes; 100 only once the file is in place.
  if (total > 0) ShowPercent(int(std::min<int64_t>(99, received * 100 / total)));
}

void Controller::OnFinished(const engine::http::Response& response) {
  // Cleared before the event is raised, so that a listener sees IsDownloading() as false and may
  // begin another download.
  _request = 0;
  if (response.state == engine::http::State::Finished && response.status == 200) {
    ShowPercent(100);
    engine::log::Info("Movie download complete : " + _movieId);
    OnCompleteDownload();
    return;
  }
  Fail(response.state == engine::http::State::Finished ? "status " + std::to_string(response.status)
                                                        : std::string(engine::http::StateName(response.state)));
}

void Controller::Fail(const std::string& why) {
  // The address carries the access token: only the movie and the reason are logged.
  engine::log::Error("Movie download failed : {} ({})", _movieId, why);
  MessageBox::Alert(Localize::_("Error"), Localize::_("ダウンロードに失敗しました。"), {}, Localize::_("OK"));
}

void Controller::ShowPercent(int percent) {
  if (_percentText) _percentText->text = std::to_string(percent) + " %";
}

void Controller::StopRequest() {
  if (!_request) return;
  engine::http::Client::the().Abort(_request);
  _request = 0;
  // Makes the stopped download's number stale, so a callback that still comes after the abort is
  // ignored.
  ++_download;
}

void Controller::Cancel() {
  StopRequest();
  // Raised even when no request is running, so the button still answers after a failed download.
  OnCancelDownload();
}

void Controller::Abandon() {
  StopRequest();
  // Without this, a Show still waiting could fade the view in after the page was left.
  _startWait.Cancel();
  _fade.Stop();
  _fade.SetAlpha(0);
  node().SetActive(false);
}

ENGINE_REGISTER_COMPONENT(Controller, "Tessera.Movies.PageView.DownloadView.Controller", );

}  // namespace Tessera::Movies::PageView::DownloadView
