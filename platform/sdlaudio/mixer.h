#pragma once
// The opened audio device. Clips and sources hold it, so it closes only when
// the last of them is gone.

#include <SDL_stdinc.h>

#include <memory>
#include <mutex>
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

  // Mix_Playing and Mix_Volume read SDL_mixer's channel table without its
  // device lock, and Mix_AllocateChannels reallocates that table. Sources used
  // off the main thread (the background player's) hold this lock around those
  // calls, and AcquireChannel holds it while the table grows.
  std::mutex& ChannelTableLock() { return _channelTable; }

 private:
  Mixer() = default;
  bool TryOpen();

  std::string _driver;
  int _frequency = 0;
  int _channels = 0;
  int _allocatedChannels = 0;
  std::vector<int> _freeChannels;
  std::mutex _channelTable;
};

}  // namespace engine::audio
