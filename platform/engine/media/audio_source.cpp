/*
 * Plays a clip on an audio source and holds back a requested position or Play while the clip is
 * still loading. Play and SetTime record the wish and try to apply it at once; if the load is
 * still running, Update tries again until it has ended. Without an audio output there is no
 * source, and the calls do nothing or answer with empty values.
 */
#include "platform/engine/media/audio_source.h"

#include "platform/engine/registry.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace engine {

void AudioSource::Awake() {
  if (!audio::Output::installed()) return;
  source_ = audio::Output::the().CreateSource();
  source_->SetVolume(volume);
  if (!clipPath.empty()) {
    LoadClip(resources::FilePath(clipPath).string());
    // Only noted here; Update starts the clip once the load has ended.
    playWhenLoaded_ = playOnLoad;
  }
}

void AudioSource::LoadClip(const std::string& absolutePath) {
  if (source_) SetClip(audio::Output::the().LoadClip(absolutePath));
}

void AudioSource::SetClip(std::shared_ptr<audio::Clip> clip) {
  // A waiting position belonged to the previous clip and is dropped, while a waiting Play carries
  // over to the new one.
  timeWhenLoaded_.reset();
  if (source_) source_->SetClip(std::move(clip));
}

std::shared_ptr<audio::Clip> AudioSource::GetClip() const { return source_ ? source_->GetClip() : nullptr; }

void AudioSource::Play() {
  if (!source_) return;
  playWhenLoaded_ = true;
  ApplyWhenLoaded();
}

// Cancels a waiting Play but keeps a waiting position, which Stop forgets as well.
void AudioSource::Pause() {
  playWhenLoaded_ = false;
  if (source_) source_->Pause();
}

void AudioSource::Stop() {
  playWhenLoaded_ = false;
  timeWhenLoaded_.reset();
  if (source_) source_->Stop();
}

bool AudioSource::IsPlaying() const { return source_ && source_->IsPlaying(); }

double AudioSource::Time() const {
  if (timeWhenLoaded_) return *timeWhenLoaded_;
  return source_ ? source_->PositionSeconds() : 0;
}

void AudioSource::SetTime(double seconds) {
  if (!source_) return;
  timeWhenLoaded_ = seconds;
  ApplyWhenLoaded();
}

double AudioSource::ClipLength() const {
  auto clip = GetClip();
  return clip ? clip->LengthSeconds() : 0;
}

audio::Spectrum AudioSource::GetSpectrum() const { return source_ ? source_->GetSpectrum() : audio::Spectrum{}; }

bool AudioSource::ClipLoading() const {
  auto clip = GetClip();
  return clip && clip->State() == audio::LoadState::Loading;
}

void AudioSource::ApplyWhenLoaded() {
  // A failed load or no clip also counts as not loading, so the wishes are passed on once and
  // cleared rather than retried each frame.
  if (!source_ || ClipLoading()) return;
  if (timeWhenLoaded_) source_->SetPositionSeconds(*timeWhenLoaded_);
  if (playWhenLoaded_) source_->Play();
  timeWhenLoaded_.reset();
  playWhenLoaded_ = false;
}

void AudioSource::Update(float) {
  if (playWhenLoaded_ || timeWhenLoaded_) ApplyWhenLoaded();
}

void AudioSource::OnDestroy() { source_.reset(); }

ENGINE_REGISTER_COMPONENT(AudioSource, "AudioSource",
                          .Field("clip", &AudioSource::clipPath)
                              .Field("volume", &AudioSource::volume)
                              .Field("playOnLoad", &AudioSource::playOnLoad));

}  // namespace engine
