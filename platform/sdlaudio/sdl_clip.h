#pragma once
// A clip decoded by SDL2_mixer into the device's sample format, and the
// worker thread that decodes clips one after another.

#include "platform/audio.h"
#include "platform/sdlaudio/mixer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

struct Mix_Chunk;

namespace engine::audio {

class SdlClip final : public Clip {
 public:
  SdlClip(std::filesystem::path path, std::shared_ptr<Mixer> mixer);
  ~SdlClip() override;

  LoadState State() const override { return _state.load(std::memory_order_acquire); }
  double LengthSeconds() const override;
  const std::filesystem::path& Path() const override { return _path; }

  // Decodes the file; runs on the worker thread, once.
  void Decode();

  // The decoded samples; valid once State() is Loaded.
  const std::uint8_t* Samples() const;
  std::uint32_t SampleBytes() const;
  const Mixer& GetMixer() const { return *_mixer; }

 private:
  std::filesystem::path _path;
  std::shared_ptr<Mixer> _mixer;
  Mix_Chunk* _chunk = nullptr;  // published by _state
  std::atomic<LoadState> _state{LoadState::Loading};
};

class ClipDecoder {
 public:
  ClipDecoder();
  ~ClipDecoder();  // finishes the clip being decoded, drops the rest
  ClipDecoder(const ClipDecoder&) = delete;
  ClipDecoder& operator=(const ClipDecoder&) = delete;

  void Enqueue(std::shared_ptr<SdlClip> clip);

 private:
  void Run();

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::shared_ptr<SdlClip>> _queue;
  bool _stopping = false;
  std::thread _thread;
};

}  // namespace engine::audio
