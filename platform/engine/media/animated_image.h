#pragma once
// Shows the frames of an animated GIF (a packaged file) on the node's image,
// each for its own delay.

#include "platform/engine/node.h"
#include "platform/engine/ui/graphics.h"

#include <string>

namespace engine {

class AnimatedImage : public Component {
 public:
  std::string fileName;  // a packaged file ("LoadingIcon.gif")
  bool autoPlay = true;

  void Play() { playing_ = !frames_.frames.empty(); }
  void Stop() { playing_ = false; }
  bool IsPlaying() const { return playing_; }

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;

 private:
  void Show(size_t index);
  float Delay(size_t index) const;  // seconds the frame stays shown
  ImageFrames frames_;
  size_t index_ = 0;
  float elapsed_ = 0;
  bool playing_ = false;
};

}  // namespace engine
