/*
 * Opens the SDL audio device, falling back to a driver that needs no hardware, and hands out mixer
 * channels by number. TryOpen records the format the device really has; AcquireChannel takes from
 * a pool of free numbers that it grows on demand, and ReleaseChannel gives them back.
 */
#include "platform/sdlaudio/mixer.h"

#include "platform/log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <stdexcept>

namespace engine::audio {
namespace {

constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
constexpr int kChunkFrames = 1024;

}  // namespace

std::shared_ptr<Mixer> Mixer::Open() {
  std::shared_ptr<Mixer> mixer(new Mixer());
  if (!mixer->TryOpen()) {
    log::Warning("audio: no sound device ({}); using the dummy driver", SDL_GetError());
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (!mixer->TryOpen()) {
      throw std::runtime_error(std::string("cannot open audio output: ") + SDL_GetError());
    }
  }
  log::Info("audio: output open ({}, {} Hz, {} channels)", mixer->_driver, mixer->_frequency,
            mixer->_channels);
  return mixer;
}

bool Mixer::TryOpen() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // The mixer converts every clip to this format, so sources read plain 16-bit samples.
  if (Mix_OpenAudio(kFrequency, AUDIO_S16SYS, kChannels, kChunkFrames) != 0) {
    // Undone so that a second TryOpen initialises audio afresh and picks its driver by the hint
    // Open has set.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_FLAC);
  Uint16 format = 0;
  Mix_QuerySpec(&_frequency, &format, &_channels);
  _driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
  // Zero frees SDL_mixer's default channels, so the pool starts empty and the first AcquireChannel
  // creates channel 0.
  _allocatedChannels = Mix_AllocateChannels(0);
  for (int channel = _allocatedChannels - 1; channel >= 0; --channel) _freeChannels.push_back(channel);
  return true;
}

Mixer::~Mixer() {
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int Mixer::AcquireChannel() {
  if (_freeChannels.empty()) {
    // The new channel's number is the old count: with 3 allocated, 3 is queued and the table grows
    // to 4.
    _freeChannels.push_back(_allocatedChannels);
    std::lock_guard lock(_channelTable);
    _allocatedChannels = Mix_AllocateChannels(_allocatedChannels + 1);
  }
  int channel = _freeChannels.back();
  _freeChannels.pop_back();
  return channel;
}

void Mixer::ReleaseChannel(int channel) {
  // Halted first, so the next owner does not get a channel that is still playing.
  Mix_HaltChannel(channel);
  _freeChannels.push_back(channel);
}

}  // namespace engine::audio
