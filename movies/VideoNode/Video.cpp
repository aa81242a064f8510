/*
 * Drives the video player through loading, starting, seeking and failing, and works out when the
 * loading state ends. Play either resumes or goes to Load; the player's ready callback then starts
 * playback and sets a target, which Update checks every frame. Once the target is reached, two
 * timers in a row raise OnVideoLoaded and end the loading state. Fail and Unload both clear
 * _isPlayed, so the next Play loads afresh.
 */
#include "movies/VideoNode/Video.h"

#include "api/RequestBase.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "music/Manager.h"
#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Movies::PageView::ScrollView::VideoNode::Video {

void Controller::Awake() {
  _player = node().GetComponent<engine::VideoPlayer>();
  if (!_player) {
    engine::log::Error("\"{}\" has no VideoPlayer", node().Path());
    return;
  }
  _player->OnError = Guard([this](engine::video::ErrorCode) { Fail("cannot be played"); });
  _player->OnSeekCompleted = Guard([this] { _seekCompleted = true; });
}

void Controller::Start() {
  _isLoading = true;
  BaseBehaviour::Start();
}

void Controller::Play(const MovieListItem& item) {
  engine::log::Info("Play Movie : " + item.id);
  if (!_player || item.items.empty()) return;
  if (Sound::Manager::IsPlaying()) Sound::Manager::Pause();
  // `item` is not compared with the movie already loaded: while _isPlayed is set, Play resumes
  // that one. Unload has to come between two different movies.
  if (_isPlayed) {
    _player->Play();
    OnVideoPlay();
    return;
  }
  Load(item);
}

void Controller::Load(const MovieListItem& item) {
  _player->Stop();
  _player->Unload();
  _isLoading = true;
  _movieId = item.id;
  _seekToPosition = -1;
  _arrival.Cancel();
  _player->OnReady = Guard([this] { OnReady(); });
  _player->OnEnd = Guard([this] { _player->OnEnd = nullptr; });
  // Covers the time from here until OnReady, which cancels it; Fail and Unload cancel it too, so
  // it cannot report a movie that was given up.
  _startTimeout = engine::StartSingleShot(
      StartTimeoutSeconds * 1000, [this] { Fail("did not start in time"); }, lifetime());
  auto file = LocalMovieFile(item);
  std::error_code error;
  // A file that failed once is passed over here, which sends the next attempt to the stream. The
  // error code overload keeps an unreadable path from throwing; it counts as no file.
  _isLocalFile = file && file != _failedFile && std::filesystem::is_regular_file(*file, error);
  if (_isLocalFile) {
    _localFile = file;
    _player->Load("file://" + file->string());
  } else {
    // The address carries the access token: the player logs it without its query.
    _player->Load(Request::MovieHlsUrl(Request::Base::ReadAccessToken(), item.id));
  }
}

void Controller::OnReady() {
  _startTimeout.Cancel();
  _player->OnReady = nullptr;
  _player->Play();
  _isPlayed = true;
  // The target is 1 ms rather than 0, because a position of 0 would already satisfy it before
  // playback has moved.
  AwaitTarget(1, false);
  OnVideoPlay();
}

void Controller::Fail(const std::string& why) {
  engine::log::Error("Movie {} : the {} {}", _movieId, _isLocalFile ? "downloaded file" : "stream", why);
  // _localFile is read only when the failed start used it; after a stream it may still name the
  // file of an earlier movie.
  if (_isLocalFile) _failedFile = _localFile;
  _startTimeout.Cancel();
  _player->OnReady = nullptr;
  _player->Unload();
  _arrival.Cancel();
  _seekToPosition = -1;
  _isPlayed = false;
  _isLoading = false;
  MessageBox::Alert(Localize::_("Error"), Localize::_("動画を再生できませんでした。"), {}, Localize::_("OK"));
}

void Controller::Pause() {
  if (_player) _player->Pause();
}

void Controller::SeekTo(float fraction) {
  if (!_player) return;
  // The product is taken in double and cut to whole milliseconds: a fraction of 0.25 in a movie of
  // 120000 ms gives 30000.
  const auto target = static_cast<int64_t>(static_cast<double>(_player->DurationMs()) * fraction);
  // Must precede the player's SeekTo: AwaitTarget clears _seekCompleted and would wipe out a
  // completion reported during that call.
  AwaitTarget(target, true);
  // A downloaded file leaves the loading state at once, so Update does not wait for this target.
  _isLoading = !_isLocalFile;
  _player->SeekTo(target);
}

void Controller::AwaitTarget(int64_t milliseconds, bool bySeek) {
  _arrival.Cancel();
  _seekToPosition = milliseconds;
  _awaitingSeekEvent = bySeek;
  _seekCompleted = false;
  _arrivalStarted = false;
}

bool Controller::TargetReached() const {
  return _awaitingSeekEvent ? _seekCompleted : _player->PositionMs() >= _seekToPosition;
}

void Controller::Update(float) {
  if (!_player || _seekToPosition < 0 || !_isLoading || _arrivalStarted || !TargetReached()) return;
  // Keeps the following frames from starting the timer again while the target stays reached.
  _arrivalStarted = true;
  _arrival = engine::StartSingleShot(
      kLoadedDelayMs,
      [this] {
        OnVideoLoaded();
        // Stored in the same handle as the first delay, so a single Cancel stops whichever stage
        // is pending. The state ends 200 + 300 = 500 ms after the target was reached.
        _arrival = engine::StartSingleShot(kLoadingEndDelayMs, [this] { _isLoading = false; }, lifetime());
      },
      lifetime());
}

void Controller::Unload() {
  _arrival.Cancel();
  _startTimeout.Cancel();
  _seekToPosition = -1;
  _isPlayed = false;
  if (!_player) return;
  _player->OnReady = nullptr;
  _player->OnEnd = nullptr;
  _player->Stop();
  _player->Unload();
  _player->DeleteTexture();
  _player->fileName.clear();
  _player->SetAutoPlay(false);
  _player->SetLoop(false);
}

bool Controller::IsPlaying() const { return _isPlayed && _player && _player->IsPlaying(); }
float Controller::GetSeekBarValue() const { return _player ? float(_player->SeekBarValue()) : 0; }
float Controller::GetDuration() const { return _player ? float(_player->DurationMs()) : 0; }

ENGINE_REGISTER_COMPONENT(Controller, "Tessera.Movies.PageView.ScrollView.VideoNode.Video.Controller", );

}  // namespace Tessera::Movies::PageView::ScrollView::VideoNode::Video
