/*
 * Loads an animated picture on a worker and steps through its frames by elapsed time. Awake starts
 * the load, and its callback stores the frames and shows the first. From then on Update adds up
 * time and swaps the image's sprite, wrapping to the first frame after the last.
 */
#include "platform/engine/media/animated_image.h"

#include "platform/engine/registry.h"
#include "platform/engine/tasks.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine {

namespace {

ImageFrames ReadFrames(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failed decode becomes an empty list, which the callback in Awake reports as not loaded.
  return DecodeImageFrames(bytes).value_or(ImageFrames{});
}

}  // namespace

void AnimatedImage::Awake() {
  if (autoPlay) Play();
  RunTask<ImageFrames>([path = resources::PackagedPath(fileName)] { return ReadFrames(path); },
                       Guard([this](std::optional<ImageFrames> frames) {
                         if (!frames || frames->frames.empty()) {
                           log::Warning("animated image \"{}\" could not be loaded", fileName);
                           return;
                         }
                         frames_ = std::move(*frames);
                         Show(0);
                       }));
}

void AnimatedImage::Show(size_t index) {
  index_ = index;
  if (auto* image = node().GetComponent<Image>()) image->sprite = Sprite::Whole(frames_.frames[index_]);
}

float AnimatedImage::Delay(size_t index) const {
  // A missing or zero delay counts as 0.1 s, so such a frame does not flash by.
  return index < frames_.delays.size() && frames_.delays[index] > 0 ? frames_.delays[index] : 0.1f;
}

void AnimatedImage::Update(float deltaSeconds) {
  if (!IsPlaying()) return;
  elapsed_ += deltaSeconds;
  if (elapsed_ < Delay(index_)) return;
  // The time past the delay counts toward the next frame, so the frames keep
  // their own delays at any frame rate; after a stall the next frame starts afresh.
  elapsed_ -= Delay(index_);
  Show((index_ + 1) % frames_.frames.size());
  // With delays of 0.04 s, a 0.05 s step carries 0.01 s over. A 1 s step leaves 0.96 s, which is
  // dropped, so one update advances at most one frame.
  if (elapsed_ >= Delay(index_)) elapsed_ = 0;
}

ENGINE_REGISTER_COMPONENT(AnimatedImage, "AnimatedImage",
                          .Field("fileName", &AnimatedImage::fileName).Field("autoPlay", &AnimatedImage::autoPlay));

}  // namespace engine
