#pragma once
// Movie playback into a pixel buffer. A player is polled once a frame from the
// main thread: Poll() hands over what happened since the last call and takes
// the newest picture. No call waits on decoding or the network.

#include "platform/service.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace engine::video {

enum class State {
  Idle,     // nothing loaded (also after Unload)
  Loading,  // Load called, the movie is being opened
  Ready,    // opened, at its start, not playing (also after Stop)
  Playing,
  Paused,
  Ended,    // played to its end; the last picture stays
  Error,    // the movie could not be opened or broke while playing
};

enum class ErrorCode {
  LoadFailed,      // missing, unreadable or not a movie; address not allowed or unreachable
  PlaybackFailed,  // opened, then failed while playing
};

enum class EventType {
  Ready,
  FirstFrameReady,
  End,
  Error,
  // The latest SeekTo has been carried out: the picture at its target is
  // shown and playback (if playing) goes on from there.
  SeekCompleted,
};

struct Event {
  EventType type;
  ErrorCode error = ErrorCode::LoadFailed;  // meaningful for EventType::Error only

  bool operator==(const Event&) const = default;
};

// The newest picture: width x height pixels of 4 bytes (R, G, B, A = 255),
// rows `stride` bytes apart. `serial` grows with every new picture, so a
// renderer uploads only when it changed; 0 means there is none.
struct Frame {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::uint64_t serial = 0;
  std::vector<std::uint8_t> pixels;
};

class Player {
 public:
  virtual ~Player() = default;

  // A packaged file by name ("BG.mp4"), "file://" and an absolute path, or an
  // "http://"/"https://" address (HLS). Replaces whatever was loaded. Errors
  // arrive as an Error event with one log line; the address's query is never logged.
  virtual void Load(std::string_view address) = 0;
  // Starts or resumes; while loading, starts as soon as the movie is ready;
  // after the end, starts over.
  virtual void Play() = 0;
  virtual void Pause() = 0;
  // Pauses and goes back to the start (State::Ready).
  virtual void Stop() = 0;
  // Closes the movie (State::Idle). The last picture stays until DeleteTexture.
  virtual void Unload() = 0;
  // Frees the picture buffer.
  virtual void DeleteTexture() = 0;

  // Ignored until the movie is ready; exact to the millisecond on local files.
  // Raises SeekCompleted once the seek is done, for every target including the
  // current position and 0 (the position reads as the target at once, so it
  // cannot tell). A seek overtaken by a later SeekTo raises no event of its own.
  virtual void SeekTo(std::int64_t milliseconds) = 0;
  virtual std::int64_t PositionMs() const = 0;
  virtual std::int64_t DurationMs() const = 0;
  // Position as a fraction 0..1 of the duration; 0 while the duration is unknown.
  virtual double SeekBarValue() const = 0;
  virtual State GetState() const = 0;

  // Pictures are made to fit within `width` x `height` pixels, keeping the
  // movie's aspect and never larger than the movie; 0 x 0 (the default): the
  // movie's own size. A change shows from the next picture on.
  virtual void SetPictureBound(int width, int height) = 0;

  // Looping movies start over at the end and raise no End event.
  virtual void SetLoop(bool loop) = 0;
  virtual bool Loop() const = 0;
  // With auto-play a movie starts by itself once it is ready.
  virtual void SetAutoPlay(bool autoPlay) = 0;
  virtual bool AutoPlay() const = 0;

  // Once a frame: the events since the last call, in the order they happened
  // (per load: Ready, FirstFrameReady, then End; or Error; SeekCompleted after
  // each SeekTo), and the newest picture.
  virtual std::vector<Event> Poll() = 0;
  virtual const Frame& LatestFrame() const = 0;
};

// Makes players; installed once by app/ (or a test).
class VideoBackend : public Service<VideoBackend> {
 public:
  virtual std::unique_ptr<Player> CreatePlayer() = 0;
};

}  // namespace engine::video
