#include "platform/engine/media/animated_image.h"

#include "platform/engine/registry.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <fstream>
#include <iterator>

namespace engine {

void AnimatedImage::Awake() {
  std::ifstream in(resources::PackagedPath(fileName), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto decoded = DecodeImageFrames(bytes);
  if (!decoded || decoded->frames.empty()) {
    log::Warning("animated image \"{}\" could not be loaded", fileName);
    return;
  }
  frames_ = std::move(*decoded);
  Show(0);
  if (autoPlay) Play();
}

void AnimatedImage::Show(size_t index) {
  index_ = index;
  if (auto* image = node().GetComponent<Image>()) image->sprite = Sprite::Whole(frames_.frames[index_]);
}

void AnimatedImage::Update(float deltaSeconds) {
  if (!playing_) return;
  elapsed_ += deltaSeconds;
  float delay = index_ < frames_.delays.size() && frames_.delays[index_] > 0 ? frames_.delays[index_] : 0.1f;
  if (elapsed_ < delay) return;
  elapsed_ = 0;
  Show((index_ + 1) % frames_.frames.size());
}

ENGINE_REGISTER_COMPONENT(AnimatedImage, "AnimatedImage",
                          .Field("fileName", &AnimatedImage::fileName).Field("autoPlay", &AnimatedImage::autoPlay));

}  // namespace engine
