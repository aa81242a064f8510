#pragma once
// The sound-effect clips of the scene's "/Canvas/BGM" object, keyed by name.

#include "core/Util/Serialize.h"
#include "platform/audio.h"
#include "platform/engine/node.h"

#include <memory>
#include <string>

namespace Tessera::Sound {

using AudioClipPair = Util::Serialize::KeyAndValue<std::string, std::shared_ptr<engine::audio::Clip>>;

class AudioClipTable : public Util::Serialize::TableBase<std::string, std::shared_ptr<engine::audio::Clip>, AudioClipPair> {
 public:
  // The clip of the first row holding exactly `key`; null when none does.
  std::shared_ptr<engine::audio::Clip> Find(const std::string& key);
};

// Scene rows: Clips: [{key: "Open", clip: "sounds/open.wav"}, ...], clip files
// under the resources root, decoded when the scene loads.
class SoundBehaviour : public engine::Component {
 public:
  AudioClipTable Clips;
};

}  // namespace Tessera::Sound
