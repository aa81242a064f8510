#pragma once
// VideoNode.Video.Controller: the video surface of the movie page. A movie
// plays from its downloaded file when that is on disk, otherwise streamed
// from the content server. It counts as loading from the start of a movie,
// and during every seek of a streamed one, until playback is at the target.

#include "core/BaseBehaviour.h"
#include "movies/MovieFiles.h"
#include "platform/engine/media/video_player.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tessera::Movies::PageView::ScrollView::VideoNode::Video {

class Controller : public BaseBehaviour {
 public:
  // Delays from the target being reached to OnVideoLoaded, and from there to
  // the end of the loading state.
  static constexpr double kLoadedDelayMs = 200;
  static constexpr double kLoadingEndDelayMs = 300;
  // A movie not ready this long after it was asked for (a stream whose
  // segments never come) counts as one that cannot be played.
  static inline double StartTimeoutSeconds = 30;

  engine::Event<> OnVideoPlay;    // playback started or resumed
  engine::Event<> OnVideoLoaded;  // once per start or seek, when at its target

  // Resumes the movie started before; otherwise loads it from its file or
  // its stream and starts it when it is ready. A playing song is paused.
  void Play(const MovieListItem& item);
  void Pause();
  // To `fraction` of the duration. Loading again for a streamed movie.
  void SeekTo(float fraction);
  void Unload();

  bool IsPlaying() const;
  bool IsLoading() const { return _isLoading; }
  bool IsLocalFile() const { return _isLocalFile; }
  float GetSeekBarValue() const;
  float GetDuration() const;

 protected:
  void Awake() override;
  void Start() override;
  void Update(float deltaSeconds) override;

 private:
  void Load(const MovieListItem& item);
  void OnReady();
  // The movie cannot be played: an alert, and the paused state, from which play tries again.
  void Fail(const std::string& why);
  // A new position the loading state waits for; `bySeek`: reached when the
  // player reports the seek done, otherwise when the position passes it.
  void AwaitTarget(int64_t milliseconds, bool bySeek);
  bool TargetReached() const;

  engine::VideoPlayer* _player = nullptr;
  bool _isPlayed = false;
  bool _isLoading = false;
  bool _isLocalFile = false;
  int64_t _seekToPosition = -1;
  bool _awaitingSeekEvent = false;
  bool _seekCompleted = false;
  bool _arrivalStarted = false;
  engine::TimerHandle _arrival;
  engine::TimerHandle _startTimeout;
  std::string _movieId;
  std::optional<std::filesystem::path> _localFile;  // the file played from
  // A downloaded file that failed to play: later starts stream instead.
  std::optional<std::filesystem::path> _failedFile;
};

}  // namespace Tessera::Movies::PageView::ScrollView::VideoNode::Video
