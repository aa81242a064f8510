#pragma once
// Movie.Controller: plays packaged movies on a video-player component into
// its raw image, once the component is free (no movie loaded, or the last
// one ended).

#include "core/Controller.h"
#include "platform/engine/media/video_player.h"

#include <functional>
#include <string>

namespace Tessera::Movie {

class Controller : public Tessera::Controller {
 public:
  using Action = std::function<void()>;

  // Scene field: the video-player component driven here.
  engine::VideoPlayer* playback = nullptr;
  // Raised whenever a movie of this player ends.
  engine::Event<> OnEnd;

  void Play();
  void Pause();
  void Stop();
  void UnLoad();
  void DeleteVideoTexture();
  bool IsReady() const { return _isReady; }
  void OnEndHandler() { OnEnd(); }

 protected:
  void Awake() override;
  // Polls every 5 ms until the player holds no movie or its movie ended.
  void SafeStart() override;
  // Once ready: loads the packaged `filepath`, plays it when it is ready and
  // reports its first picture (`playAction`, after which the picture shows in
  // opaque white), its end (the player unloads, OnEnd, `endAction`) and a
  // playback error (logged, `errorAction`).
  void SafePlay(const std::string& filepath, bool loop, Action playAction, Action endAction, Action errorAction);

  // The raw image the pictures go to: colour and size.
  void SetLayerColor(engine::Color color);
  void SetLayerSize(engine::Vec2 size);

  bool _isReady = false;

 private:
  void Begin(const std::string& filepath, bool loop, Action playAction, Action endAction, Action errorAction);

  engine::TimerHandle _readyPoll;
  engine::TimerHandle _playPoll;
};

}  // namespace Tessera::Movie
