/*
 * Plays a clip on one mixer channel in runs, each started by StartRun at _offset and closed by
 * EndRun, which adds the bytes the tap counted. Pause, Stop, seeking and a clip change go through
 * EndRun, so _offset is the resting position between runs. The audio thread fills the tap through
 * FeedTap while the source reads it for position and spectrum.
 */
#include "platform/sdlaudio/sdl_source.h"

#include <algorithm>
#include <cmath>

namespace engine::audio {
namespace {

void FeedTap(int /*channel*/, void* stream, int bytes, void* tap) {
  static_cast<PlaybackTap*>(tap)->Feed(static_cast<const Sint16*>(stream), bytes);
}

}  // namespace

void PlaybackTap::Reset() {
  std::lock_guard lock(_mutex);
  _played.store(0, std::memory_order_release);
  _ring.fill(0);
  _next = 0;
}

void PlaybackTap::Feed(const Sint16* samples, int bytes) {
  const int frames = bytes / (_channels * static_cast<int>(sizeof(Sint16)));
  {
    std::lock_guard lock(_mutex);
    for (int frame = 0; frame < frames; ++frame) {
      // Takes channel 0 only: in stereo, frame 5 is samples[10], and a value of 16384 becomes 0.5.
      _ring[_next] = samples[frame * _channels] / 32768.0f;
      _next = (_next + 1) % _ring.size();
    }
  }
  _played.fetch_add(static_cast<std::uint32_t>(bytes), std::memory_order_acq_rel);
}

std::array<float, kSpectrumWindow> PlaybackTap::RecentSamples() const {
  std::array<float, kSpectrumWindow> ordered;
  std::lock_guard lock(_mutex);
  // _next is the slot to be overwritten next, hence the oldest: with _next at 3 the copy runs from
  // 3 to the end, then 0 to 2.
  auto oldest = _ring.begin() + static_cast<std::ptrdiff_t>(_next);
  std::rotate_copy(_ring.begin(), oldest, _ring.end(), ordered.begin());
  return ordered;
}

SdlSource::SdlSource(std::shared_ptr<Mixer> mixer)
    : _mixer(std::move(mixer)),
      _channel(_mixer->AcquireChannel()),
      _tap(std::make_unique<PlaybackTap>(_mixer->Channels())) {
  // A reused channel keeps its former owner's volume until it is set again.
  SetVolume(1.0f);
}

SdlSource::~SdlSource() {
  // Halting waits for the audio thread, so the tap is no longer in use afterwards.
  Mix_HaltChannel(_channel);
  _mixer->ReleaseChannel(_channel);
}

const SdlClip* SdlSource::LoadedClip() const {
  const auto* clip = dynamic_cast<const SdlClip*>(_clip.get());
  return clip && clip->State() == LoadState::Loaded ? clip : nullptr;
}

void SdlSource::SetClip(std::shared_ptr<Clip> clip) {
  // _run points into the old clip's samples, so the channel must stop before that clip can be
  // freed.
  EndRun();
  _clip = std::move(clip);
  _offset = 0;
}

void SdlSource::Play() {
  if (IsPlaying()) return;
  // A run that played out by itself is still marked _running; folding it in brings _offset to the
  // clip's end, which then wraps to 0.
  EndRun();
  const SdlClip* clip = LoadedClip();
  if (!clip) return;
  if (_offset >= clip->SampleBytes()) _offset = 0;
  StartRun();
}

void SdlSource::Pause() { EndRun(); }

void SdlSource::Stop() {
  EndRun();
  _offset = 0;
}

bool SdlSource::IsPlaying() const {
  if (!_running) return false;
  std::lock_guard lock(_mixer->ChannelTableLock());
  return Mix_Playing(_channel);
}

double SdlSource::PositionSeconds() const {
  return static_cast<double>(PlayedBytes() / _mixer->FrameBytes()) / _mixer->Frequency();
}

void SdlSource::SetPositionSeconds(double seconds) {
  const SdlClip* clip = LoadedClip();
  if (!clip) return;
  const bool wasPlaying = IsPlaying();
  EndRun();
  // Rounding down to a whole frame keeps the channels aligned: 1.5 s at 44100 Hz in stereo is
  // frame 66150, byte 264600.
  const double frame = std::max(0.0, std::floor(seconds * _mixer->Frequency()));
  const double byte = frame * _mixer->FrameBytes();
  _offset = static_cast<std::uint32_t>(std::min<double>(byte, clip->SampleBytes()));
  if (wasPlaying && _offset < clip->SampleBytes()) StartRun();
}

void SdlSource::SetVolume(float volume) {
  _volume = std::clamp(volume, 0.0f, 1.0f);
  std::lock_guard lock(_mixer->ChannelTableLock());
  Mix_Volume(_channel, static_cast<int>(std::lround(_volume * MIX_MAX_VOLUME)));
}

Spectrum SdlSource::GetSpectrum() const {
  if (!IsPlaying()) return Spectrum{};
  return _analyser.Analyse(_tap->RecentSamples());
}

// Needs a loaded clip and an _offset below its SampleBytes; both callers check this first.
void SdlSource::StartRun() {
  const SdlClip* clip = LoadedClip();
  Mix_HaltChannel(_channel);
  _tap->Reset();
  // Zero marks the samples as borrowed: the clip owns them.
  _run.allocated = 0;
  _run.abuf = const_cast<Uint8*>(clip->Samples()) + _offset;
  _run.alen = clip->SampleBytes() - _offset;
  _run.volume = MIX_MAX_VOLUME;
  // The mixer drops a channel's effects whenever a chunk ends, so each run gets its own.
  Mix_RegisterEffect(_channel, FeedTap, nullptr, _tap.get());
  if (Mix_PlayChannel(_channel, &_run, 0) < 0) {
    Mix_UnregisterAllEffects(_channel);
    return;
  }
  _running = true;
}

void SdlSource::EndRun() {
  if (!_running) return;
  Mix_HaltChannel(_channel);
  // Read after the halt, when the audio thread can add no more: an _offset of 4000 plus 8192 bytes
  // played gives 12192.
  _offset += _tap->PlayedBytes();
  _running = false;
  _tap->Reset();
}

std::uint32_t SdlSource::PlayedBytes() const {
  return _offset + (_running ? _tap->PlayedBytes() : 0);
}

}  // namespace engine::audio
