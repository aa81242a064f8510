/*
 * Fills the clip table from the scene's rows and looks clips up by key. Rows keep their scene
 * order and duplicates are not rejected, so a repeated key leaves its later rows unreachable
 * through Find.
 */
#include "music/SoundBehaviour.h"

#include "platform/engine/registry.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <algorithm>

namespace Tessera::Sound {
namespace {

void ReadClips(SoundBehaviour& behaviour, const YAML::Node& rows, engine::FieldContext& context) {
  if (!rows.IsSequence()) context.Fail("expected a list of {key, clip} rows");
  for (const auto& row : rows) {
    if (!row.IsMap() || !row["key"] || !row["clip"]) context.Fail("a clip row needs \"key\" and \"clip\"");
    const auto key = row["key"].as<std::string>();
    const auto file = row["clip"].as<std::string>();
    std::shared_ptr<engine::audio::Clip> clip;
    // Without an output the row is still added, with a null clip, so Find gives null for this key
    // just as for an unknown one. With an output, decoding may still be running when the row is
    // stored.
    if (engine::audio::Output::installed())
      clip = engine::audio::Output::the().LoadClip(engine::resources::FilePath(file));
    else
      engine::log::Warning("sound effect \"{}\" not loaded: no audio output", key);
    behaviour.Clips.GetList().emplace_back(key, std::move(clip));
  }
}

}  // namespace

std::shared_ptr<engine::audio::Clip> AudioClipTable::Find(const std::string& key) {
  auto& rows = GetList();
  auto row = std::find_if(rows.begin(), rows.end(), [&](const AudioClipPair& pair) { return pair.Key == key; });
  return row == rows.end() ? nullptr : row->Value;
}

ENGINE_REGISTER_COMPONENT(SoundBehaviour, "Tessera.Sound.SoundBehaviour", .Custom("Clips", ReadClips));

}  // namespace Tessera::Sound
