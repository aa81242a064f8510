/*
 * Ties a movie's video, thumbnail and cover together. Cover events become calls on the video or
 * are passed up to this node's own events, and video events hide the thumbnail and the cover.
 * LoadData sets _listItem, on which HasVideo and so most of the other methods depend, and Update
 * copies the video's state to the cover each frame.
 */
#include "movies/VideoNode/VideoNode.h"

#include "movies/Parts.h"
#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Movies::PageView::ScrollView::VideoNode {

void Controller::Awake() {
  _video = FindPart<Video::Controller>(*this, "Video");
  _thumbnail = FindPart<Thumbnail::Controller>(*this, "Thumbnail");
  _cover = FindPart<Cover::Controller>(*this, "Cover");
}

void Controller::Start() {
  if (!_video || !_thumbnail || !_cover) return;
  StartedCheckerList = {_cover, _thumbnail, _video};
  // Wiring waits for the three parts to start, and the base Start runs after it, so Update, which
  // tests IsStarted, can use the parts without null checks. If a part is missing this node never
  // gets that far.
  StartedChecker(Guard([this] {
    Wire();
    BaseBehaviour::Start();
  }));
}

void Controller::Wire() {
  _video->OnVideoPlay = Guard([this] {
    _thumbnail->Hide();
    _cover->Hide();
  });
  _video->OnVideoLoaded = Guard([this] {
    _hideAfterLoaded = engine::StartSingleShot(kHideAfterLoadedMs, [this] { _cover->Hide(); }, lifetime());
    _cover->IsDurationSliderAllowUpdate(true);
  });
  _cover->OnPlayPauseClick = Guard([this] { OnPlayPause(); });
  _cover->OnDurationSliderEndDrag = Guard([this] { SeekToSlider(); });
  _cover->OnDurationSliderClick = Guard([this] { SeekToSlider(); });
  _cover->OnDownloadMovie = Guard([this] {
    _video->Pause();
    OnDownloadMovie();
  });
  _cover->OnNextMovie = Guard([this] { OnNextMovie(); });
  _cover->OnPrevMovie = Guard([this] { OnPrevMovie(); });
  _cover->OnSwtichToFullscreen = Guard([this] { OnSwtichToFullscreen(); });
  _cover->OnSwtichToRestorescreen = Guard([this] { OnSwtichToRestorescreen(); });
}

void Controller::OnPlayPause() {
  if (!HasVideo()) return;
  if (_video->IsPlaying()) {
    _video->Pause();
  } else {
    _video->Play(*_listItem);
    _cover->Hide();
  }
}

void Controller::SeekToSlider() {
  if (HasVideo()) _video->SeekTo(_cover->GetDurationSliderValue());
}

void Controller::LoadData(const MovieList&, const MovieListItem& item) {
  // Stored before the checks below because HasVideo() reads it. The pending timer goes too, or the
  // previous movie's could hide the cover during this one.
  _listItem = item;
  _hideAfterLoaded.Cancel();
  if (!_video || !_thumbnail || !_cover) return;
  _cover->HasVideo = HasVideo();
  if (!HasVideo()) {
    engine::log::Info("VideoNode LoadData : {} has no video file", item.id);
    _thumbnail->Hide();
    _cover->Hide();
    return;
  }
  _cover->DisableDownloadButton = IsMovieFileOnDisk(item);
  engine::log::Info("VideoNode LoadData : " + item.id + " _listItem : " + item.id);
  _thumbnail->LoadImage(item);
  // Shown before Play, because a Play that resumes raises OnVideoPlay at once and hides the
  // thumbnail; the other order would leave it over the running video.
  _thumbnail->Show();
  _video->Play(item);
}

void Controller::Unload() {
  _hideAfterLoaded.Cancel();
  if (_video) _video->Unload();
}

bool Controller::IsLoading() const { return HasVideo() && _video && _video->IsLoading(); }

void Controller::Update(float) {
  if (!IsStarted || !HasVideo()) return;
  // Loading is tested first because the player may already be playing while the loading state
  // lasts. The hide timer is dropped on each such frame so that the cover stays up.
  if (_video->IsLoading()) {
    _cover->DisposeHideTimer();
    if (!_cover->IsShowed) _cover->Show(true);
    _cover->SetLoadingState();
  } else if (!_video->IsPlaying()) {
    _cover->SetPauseState();
  } else {
    _cover->SetPlayingState();
    _cover->UpdateVideoInfo(_video->GetSeekBarValue(), _video->GetDuration());
  }
}

ENGINE_REGISTER_COMPONENT(Controller, "Tessera.Movies.PageView.ScrollView.VideoNode.Controller", );

}  // namespace Tessera::Movies::PageView::ScrollView::VideoNode
