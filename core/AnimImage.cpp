/*
 * Counts up elapsed time and, each time it passes the set interval, moves on to the next texture
 * and shows it on the target image.
 */
#include "core/AnimImage.h"

#include "platform/engine/registry.h"

namespace Tessera {

void AnimImage::Start() {
  frameIndex_ = 0;
  accumulated_ = 0;
  BaseBehaviour::Start();
}

void AnimImage::Update(float deltaSeconds) {
  if (AnimTargets.empty() || !TargetImage) return;
  accumulated_ += deltaSeconds;
  // The remainder is dropped, so a picture lasts a whole number of updates: at 0.1 s with updates
  // of 0.04 s, it changes on the third (0.12).
  if (accumulated_ > ChangeFrameSecond) {
    accumulated_ = 0;
    // Wraps to the first picture after the last; the early return keeps the divisor above zero.
    frameIndex_ = (frameIndex_ + 1) % AnimTargets.size();
  }
  TargetImage->sprite = engine::Sprite::Whole(AnimTargets[frameIndex_], {0, 0});
}

ENGINE_REGISTER_COMPONENT(AnimImage, "AnimImage",
                          .Field("IsAnim", &AnimImage::IsAnim)
                              .Field("ChangeFrameSecond", &AnimImage::ChangeFrameSecond)
                              .Field("TargetImage", &AnimImage::TargetImage)
                              .Custom("AnimTargets", [](AnimImage& a, const YAML::Node& v, engine::FieldContext& ctx) {
                                if (!v.IsSequence()) ctx.Fail("expected a list of picture paths");
                                for (auto item : v) a.AnimTargets.push_back(engine::LoadResourceTexture(item.as<std::string>()));
                              }));

}  // namespace Tessera
