#pragma once
// The video-player component: plays a packaged movie, a "file://" address or
// an HLS address and shows its pictures in a raw image, made no larger than
// the raw image is drawn. Events are raised from
// its update, once a frame; the frame loop never waits on the movie.

#include "platform/engine/event.h"
#include "platform/engine/node.h"
#include "platform/engine/ui/graphics.h"
#include "platform/video.h"

#include <memory>
#include <string>

namespace engine {

class VideoPlayer : public Component {
 public:
  // Scene fields.
  std::string fileName;        // loaded on start when set
  bool autoPlay = false;
  bool loop = false;
  RawImage* target = nullptr;  // where the pictures go (the node's own raw image when unset)

  Event<> OnReady;
  Event<> OnFirstFrameReady;
  Event<> OnEnd;
  Event<video::ErrorCode> OnError;
  // Once the latest SeekTo is done (every target, 0 included); see video::Player::SeekTo.
  Event<> OnSeekCompleted;

  void Load(const std::string& address);
  void Play();
  void Pause();
  void Stop();
  void Unload();
  // Frees the picture and clears the target's texture.
  void DeleteTexture();
  void SeekTo(int64_t milliseconds);
  int64_t PositionMs() const;
  int64_t DurationMs() const;
  double SeekBarValue() const;
  video::State GetState() const;
  void SetLoop(bool value);
  void SetAutoPlay(bool value);
  bool IsPlaying() const { return GetState() == video::State::Playing; }

 protected:
  void Awake() override;
  void Start() override;
  void Update(float deltaSeconds) override;
  void OnDestroy() override;

 private:
  void CopyLatestFrame();
  // Asks the player for pictures no larger than the target is drawn.
  void BoundPictures();
  std::unique_ptr<video::Player> player_;
  TexturePtr texture_;
  uint64_t shownSerial_ = 0;
};

}  // namespace engine
