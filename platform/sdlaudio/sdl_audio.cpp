/*
 * Ties the audio output together: one Mixer shared with the clips and sources, and one worker that
 * decodes the clips. LoadClip queues the clip and returns without waiting for its samples.
 */
#include "platform/sdlaudio/sdl_audio.h"

#include "platform/sdlaudio/mixer.h"
#include "platform/sdlaudio/sdl_clip.h"
#include "platform/sdlaudio/sdl_source.h"

namespace engine::audio {
namespace {

class SdlOutput final : public Output {
 public:
  SdlOutput() : _mixer(Mixer::Open()) {}

  std::shared_ptr<Clip> LoadClip(const std::filesystem::path& file) override {
    auto clip = std::make_shared<SdlClip>(file, _mixer);
    _decoder.Enqueue(clip);
    return clip;
  }
  std::unique_ptr<Source> CreateSource() override { return std::make_unique<SdlSource>(_mixer); }
  std::string DriverName() const override { return _mixer->Driver(); }
  int SampleRate() const override { return _mixer->Frequency(); }

 private:
  std::shared_ptr<Mixer> _mixer;
  // Declared after _mixer, so it is destroyed first: the worker is joined before this output lets
  // go of the device.
  ClipDecoder _decoder;
};

}  // namespace

std::unique_ptr<Output> OpenSdlAudio() { return std::make_unique<SdlOutput>(); }

}  // namespace engine::audio
