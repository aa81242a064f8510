#pragma once
// A source on a mixer channel of its own. It plays a clip from a byte offset
// as one "run" (a chunk pointing into the clip's samples); an effect on the
// channel counts the bytes played and keeps the last samples for the spectrum.

#include "platform/audio.h"
#include "platform/sdlaudio/mixer.h"
#include "platform/sdlaudio/sdl_clip.h"
#include "platform/sdlaudio/spectrum.h"

#include <SDL_mixer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace engine::audio {

// What the audio thread records of a run; read by the main thread.
class PlaybackTap {
 public:
  PlaybackTap(int channels) : _channels(channels) {}
  void Reset();
  // Called on the audio thread with the samples about to be mixed.
  void Feed(const Sint16* samples, int bytes);
  std::uint32_t PlayedBytes() const { return _played.load(std::memory_order_acquire); }
  // The last kSpectrumWindow samples of channel 0, oldest first.
  std::array<float, kSpectrumWindow> RecentSamples() const;

 private:
  const int _channels;
  std::atomic<std::uint32_t> _played{0};
  mutable std::mutex _mutex;
  std::array<float, kSpectrumWindow> _ring{};
  std::size_t _next = 0;
};

class SdlSource final : public Source {
 public:
  explicit SdlSource(std::shared_ptr<Mixer> mixer);
  ~SdlSource() override;

  void SetClip(std::shared_ptr<Clip> clip) override;
  const std::shared_ptr<Clip>& GetClip() const override { return _clip; }
  void Play() override;
  void Pause() override;
  void Stop() override;
  bool IsPlaying() const override;
  double PositionSeconds() const override;
  void SetPositionSeconds(double seconds) override;
  void SetVolume(float volume) override;
  float Volume() const override { return _volume; }
  Spectrum GetSpectrum() const override;

 private:
  const SdlClip* LoadedClip() const;
  void StartRun();
  // Halts the channel and folds what the run played into _offset.
  void EndRun();
  std::uint32_t PlayedBytes() const;

  std::shared_ptr<Mixer> _mixer;
  const int _channel;
  std::shared_ptr<Clip> _clip;
  std::uint32_t _offset = 0;  // bytes into the clip where the current run started
  bool _running = false;
  float _volume = 1;
  Mix_Chunk _run{};
  std::unique_ptr<PlaybackTap> _tap;
  mutable SpectrumAnalyser _analyser;
};

}  // namespace engine::audio
