#pragma once
// The audio-source component: a clip loaded from a local file in the
// background (the load is polled once a frame) and played on its own source.

#include "platform/audio.h"
#include "platform/engine/node.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {

class AudioSource : public Component {
 public:
  std::string clipPath;  // a file under the resources root, loaded on awake when set
  float volume = 1;
  bool playOnLoad = false;

  // Loads a clip from a local file; a later Play or SetTime waits for the load
  // to end (the position is set first, then the clip plays).
  void LoadClip(const std::string& absolutePath);
  void SetClip(std::shared_ptr<audio::Clip> clip);
  std::shared_ptr<audio::Clip> GetClip() const;
  void Play();
  void Pause();
  void Stop();
  bool IsPlaying() const;
  double Time() const;  // a position waiting for the load counts as the time
  void SetTime(double seconds);
  double ClipLength() const;
  audio::Spectrum GetSpectrum() const;

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;
  void OnDestroy() override;

 private:
  bool ClipLoading() const;
  // Applies a position and a Play that waited for the clip, once its load has ended.
  void ApplyWhenLoaded();

  std::unique_ptr<audio::Source> source_;
  bool playWhenLoaded_ = false;
  std::optional<double> timeWhenLoaded_;
};

}  // namespace engine
