#pragma once
// One movie player on its own mpv instance. mpv runs on its own threads; the
// main thread only reads its events with a zero wait and renders the newest
// picture when mpv says there is one.

#include "platform/mpv/mpv_video.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace engine::video {

class MpvPlayer final : public Player {
 public:
  explicit MpvPlayer(const MpvOptions& options);
  ~MpvPlayer() override;
  MpvPlayer(const MpvPlayer&) = delete;
  MpvPlayer& operator=(const MpvPlayer&) = delete;

  void Load(std::string_view address) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Unload() override;
  void DeleteTexture() override;
  void SeekTo(std::int64_t milliseconds) override;
  std::int64_t PositionMs() const override { return _positionMs; }
  std::int64_t DurationMs() const override { return _durationMs; }
  double SeekBarValue() const override;
  State GetState() const override { return _state; }
  void SetPictureBound(int width, int height) override;
  void SetLoop(bool loop) override;
  bool Loop() const override { return _loop; }
  void SetAutoPlay(bool autoPlay) override { _autoPlay = autoPlay; }
  bool AutoPlay() const override { return _autoPlay; }
  std::vector<Event> Poll() override;
  const Frame& LatestFrame() const override { return _frame; }

 private:
  bool HasMovie() const;
  void ForgetMovie();
  void Fail(ErrorCode code, std::string_view reason);
  void Command(std::initializer_list<const char*> args, std::uint64_t replyId = 0);
  void SetPaused(bool paused);
  void Seek(std::int64_t milliseconds, std::uint64_t replyId = 0);

  void HandleEvent(const mpv_event& event);
  void OnLoadReply(const mpv_event& event);
  void OnSeekReply(const mpv_event& event);
  void CompleteSeek();
  void OnFileLoaded();
  void OnEndFile(const mpv_event_end_file& end);
  void OnPropertyChange(std::uint64_t property, const mpv_event_property& change);
  void RenderIfDue();

  mpv_handle* _mpv = nullptr;
  mpv_render_context* _render = nullptr;
  std::atomic<bool> _renderUpdate{false};  // set on mpv's threads

  State _state = State::Idle;
  std::string _loggedAddress;  // without its query
  bool _loop = false;
  bool _autoPlay = false;
  bool _playWhenReady = false;

  // Which of mpv's playlist entries is the movie of the latest Load: events
  // of the entry it replaced are dropped.
  std::uint64_t _loadId = 0;
  std::int64_t _entryId = -1;
  bool _entryStarted = false;
  bool _awaitingFirstFrame = false;  // loaded, its first picture not yet handed over
  bool _firstFrameDue = false;       // the next render raises FirstFrameReady

  // The latest SeekTo: its serial, whether its SeekCompleted is still due and
  // whether mpv has taken the command (its reply arrived).
  std::uint64_t _seekSerial = 0;
  bool _seekAwaited = false;
  bool _seekAcknowledged = false;

  std::int64_t _positionMs = 0;
  std::int64_t _durationMs = 0;
  int _videoWidth = 0;
  int _videoHeight = 0;
  int _boundWidth = 0;
  int _boundHeight = 0;
  bool _frameDue = false;
  std::uint64_t _framesRendered = 0;
  Frame _frame;
  std::vector<Event> _events;
};

}  // namespace engine::video
