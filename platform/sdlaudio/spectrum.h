#pragma once
// The spectrum of a block of samples: Hamming window, real FFT (kissfft),
// unscaled magnitudes of the lowest kSpectrumBins frequencies.

#include "platform/audio.h"

#include <span>

struct kiss_fftr_state;

namespace engine::audio {

inline constexpr int kSpectrumWindow = 2 * kSpectrumBins;

class SpectrumAnalyser {
 public:
  SpectrumAnalyser();
  ~SpectrumAnalyser();
  SpectrumAnalyser(const SpectrumAnalyser&) = delete;
  SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

  Spectrum Analyse(std::span<const float, kSpectrumWindow> samples);

 private:
  kiss_fftr_state* _plan;
};

}  // namespace engine::audio
