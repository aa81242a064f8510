#pragma once
// Flip-book animation: shows its textures in turn on the target image.

#include "core/BaseBehaviour.h"

#include <vector>

namespace Tessera {

class AnimImage : public BaseBehaviour {
 public:
  std::vector<engine::TexturePtr> AnimTargets;
  bool IsAnim = true;  // kept for scene data; not read
  float ChangeFrameSecond = 0.1f;
  engine::Image* TargetImage = nullptr;

 protected:
  void Start() override;
  void Update(float deltaSeconds) override;

 private:
  size_t frameIndex_ = 0;
  float accumulated_ = 0;
};

}  // namespace Tessera
