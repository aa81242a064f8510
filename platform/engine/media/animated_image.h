#pragma once
// Shows the frames of an animated GIF (a packaged file) on the node's image,
// each for its own delay. The file is read and decoded on a worker; the first
// frame shows when the frames arrive, and only then does the image play.

#include "platform/engine/node.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/picture.h"

#include <string>

namespace engine {

class AnimatedImage : public Component {
 public:
  std::string fileName;  // a packaged file ("LoadingIcon.gif")
  bool autoPlay = true;

  // A Play before the frames arrive takes effect when they do.
  void Play() { wantsToPlay_ = true; }
  void Stop() { wantsToPlay_ = false; }
  bool IsPlaying() const { return wantsToPlay_ && !frames_.frames.empty(); }

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;

 private:
  void Show(size_t index);
  float Delay(size_t index) const;  // seconds the frame stays shown
  ImageFrames frames_;
  size_t index_ = 0;
  float elapsed_ = 0;
  bool wantsToPlay_ = false;
};

}  // namespace engine
