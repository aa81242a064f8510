#pragma once
// The opened audio device. Clips and sources hold it, so it closes only when
// the last of them is gone.

#include <SDL_stdinc.h>

#include <memory>
#include <string>
#include <vector>

namespace engine::audio {

class Mixer {
 public:
  // Opens the default device, or the "dummy" driver when there is no sound
  // device. Throws std::runtime_error when even that fails.
  static std::shared_ptr<Mixer> Open();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  const std::string& Driver() const { return _driver; }
  int Frequency() const { return _frequency; }
  int Channels() const { return _channels; }
  int FrameBytes() const { return _channels * static_cast<int>(sizeof(Sint16)); }

  // A mixer channel of its own for one source.
  int AcquireChannel();
  void ReleaseChannel(int channel);

 private:
  Mixer() = default;
  bool TryOpen();

  std::string _driver;
  int _frequency = 0;
  int _channels = 0;
  int _allocatedChannels = 0;
  std::vector<int> _freeChannels;
};

}  // namespace engine::audio
