/*
 * Turns a block of samples into frequency magnitudes: the samples are weighted by the Hamming
 * window, a real FFT runs, and the length of each complex bin kept is taken. The FFT plan is
 * allocated once per analyser and reused by Analyse.
 */
#include "platform/sdlaudio/spectrum.h"

#include <kiss_fftr.h>

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace engine::audio {
namespace {

// Built on first use and shared by all analysers; the weights run from 0.08 at both ends to nearly
// 1 in the middle.
const std::array<float, kSpectrumWindow>& HammingWindow() {
  static const auto window = [] {
    std::array<float, kSpectrumWindow> w{};
    for (int n = 0; n < kSpectrumWindow; ++n) {
      w[n] = static_cast<float>(0.54 - 0.46 * std::cos(2 * std::numbers::pi * n / (kSpectrumWindow - 1)));
    }
    return w;
  }();
  return window;
}

}  // namespace

SpectrumAnalyser::SpectrumAnalyser() : _plan(kiss_fftr_alloc(kSpectrumWindow, 0, nullptr, nullptr)) {
  if (!_plan) throw std::runtime_error("cannot set up the spectrum FFT");
}

SpectrumAnalyser::~SpectrumAnalyser() { kiss_fftr_free(_plan); }

Spectrum SpectrumAnalyser::Analyse(std::span<const float, kSpectrumWindow> samples) {
  const auto& window = HammingWindow();
  std::array<kiss_fft_scalar, kSpectrumWindow> windowed;
  for (int n = 0; n < kSpectrumWindow; ++n) windowed[n] = samples[n] * window[n];

  std::array<kiss_fft_cpx, kSpectrumWindow / 2 + 1> bins;
  kiss_fftr(_plan, windowed.data(), bins.data());

  Spectrum spectrum;
  // The FFT yields kSpectrumBins + 1 values; the last, at half the sample rate, is left out.
  for (int k = 0; k < kSpectrumBins; ++k) spectrum[k] = std::hypot(bins[k].r, bins[k].i);
  return spectrum;
}

}  // namespace engine::audio
