#include "platform/sdlaudio/sdl_clip.h"

#include "platform/log.h"

#include <SDL_mixer.h>

namespace engine::audio {

SdlClip::SdlClip(std::filesystem::path path, std::shared_ptr<Mixer> mixer)
    : _path(std::move(path)), _mixer(std::move(mixer)) {}

SdlClip::~SdlClip() {
  if (_chunk) Mix_FreeChunk(_chunk);
}

void SdlClip::Decode() {
  SDL_RWops* file = SDL_RWFromFile(_path.c_str(), "rb");
  if (!file) {
    log::Error("audio: cannot load {}: {}", _path.string(), SDL_GetError());
    _state.store(LoadState::Failed, std::memory_order_release);
    return;
  }
  Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 1);
  if (!chunk || chunk->alen < static_cast<Uint32>(_mixer->FrameBytes())) {
    log::Error("audio: cannot load {}: {}", _path.string(), chunk ? "no samples" : Mix_GetError());
    if (chunk) Mix_FreeChunk(chunk);
    _state.store(LoadState::Failed, std::memory_order_release);
    return;
  }
  _chunk = chunk;
  _state.store(LoadState::Loaded, std::memory_order_release);
}

double SdlClip::LengthSeconds() const {
  if (State() != LoadState::Loaded) return 0;
  return static_cast<double>(_chunk->alen / _mixer->FrameBytes()) / _mixer->Frequency();
}

const std::uint8_t* SdlClip::Samples() const { return _chunk->abuf; }

std::uint32_t SdlClip::SampleBytes() const {
  // Whole frames only, so a position never splits a frame.
  return _chunk->alen - _chunk->alen % _mixer->FrameBytes();
}

// SDL keeps per-thread data (its error text) that only its own threads free
// as they end; this one is ours.
ClipDecoder::ClipDecoder()
    : _thread([this] {
        Run();
        SDL_TLSCleanup();
      }) {}

ClipDecoder::~ClipDecoder() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_one();
  _thread.join();
}

void ClipDecoder::Enqueue(std::shared_ptr<SdlClip> clip) {
  {
    std::lock_guard lock(_mutex);
    _queue.push_back(std::move(clip));
  }
  _wake.notify_one();
}

void ClipDecoder::Run() {
  for (;;) {
    std::shared_ptr<SdlClip> clip;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
      if (_stopping) return;
      clip = std::move(_queue.front());
      _queue.pop_front();
    }
    // A clip nobody holds any more is not worth decoding.
    if (clip.use_count() > 1) clip->Decode();
  }
}

}  // namespace engine::audio
