#pragma once
// Audio output: clips decoded from local files, and sources that play them.
// One output is installed per process (app/ or a test calls Output::install).
// The engine calls it from the main thread and polls the state once a frame;
// the desktop background player also loads clips and drives a source of its
// own from its own thread. So LoadClip and the calls of a clip may come from
// any thread, and a source from whichever thread uses it, one at a time (its
// owner serialises them); CreateSource, the output's other calls and
// destroying a source are made from the main thread.

#include "platform/service.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace engine::audio {

// Bins of a spectrum: the magnitudes of a 2048-sample real FFT, lowest first.
inline constexpr int kSpectrumBins = 1024;
using Spectrum = std::array<float, kSpectrumBins>;

enum class LoadState { Loading, Loaded, Failed };

// Sound decoded from a file in the background. Poll State() once a frame;
// Length() is known once it reports Loaded.
class Clip {
 public:
  virtual ~Clip() = default;
  virtual LoadState State() const = 0;
  virtual double LengthSeconds() const = 0;  // 0 until loaded
  virtual const std::filesystem::path& Path() const = 0;
};

// One voice of the output. Several sources play at once (music, sound effects).
class Source {
 public:
  virtual ~Source() = default;

  // Replaces the clip (stopping what played) and rewinds to 0. Null clears it.
  virtual void SetClip(std::shared_ptr<Clip> clip) = 0;
  virtual const std::shared_ptr<Clip>& GetClip() const = 0;

  // Plays from the current position (from the start once the clip has ended).
  // Does nothing until the clip is loaded.
  virtual void Play() = 0;
  // Stops playing and keeps the position.
  virtual void Pause() = 0;
  // Stops playing and rewinds to 0.
  virtual void Stop() = 0;
  virtual bool IsPlaying() const = 0;

  virtual double PositionSeconds() const = 0;
  // Clamped to the clip; a playing source goes on from there.
  virtual void SetPositionSeconds(double seconds) = 0;

  // 0 (silent) to 1 (as recorded).
  virtual void SetVolume(float volume) = 0;
  virtual float Volume() const = 0;

  // The spectrum of the last 2048 samples this source played on channel 0,
  // Hamming-windowed, unscaled magnitudes; all zero while it is not playing.
  virtual Spectrum GetSpectrum() const = 0;
};

// Opened once per process and installed as the service.
class Output : public Service<Output> {
 public:
  // Starts decoding the file on a worker thread; a missing or unreadable file
  // ends in LoadState::Failed with one log line.
  virtual std::shared_ptr<Clip> LoadClip(const std::filesystem::path& file) = 0;
  virtual std::unique_ptr<Source> CreateSource() = 0;
  // The driver in use; "dummy" when there is no sound device.
  virtual std::string DriverName() const = 0;
  virtual int SampleRate() const = 0;
};

}  // namespace engine::audio
