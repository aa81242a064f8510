/*
 * Turns one YAML text into an immutable settings record that the accessors read through a single
 * shared slot. Load picks the source, parses the whole text and only then swaps the slot. The
 * accessors go through Loaded, which throws on an empty slot, so a successful Load has to come
 * first.
 */
#include "core/ConfigProvider.h"

#include "platform/device.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Tessera {
namespace {

const std::string& SelectUrl(const ConfigProvider::Url& url, bool isStaging) {
  // Tested before the staging flag, so a flag left on in the settings cannot redirect a release
  // build.
  if (!engine::Device::the().IsDevelopmentBuild()) return url.release;
  return isStaging ? url.staging : url.debug;
}

}  // namespace

std::shared_ptr<const ConfigProvider::DeserializedObject>& ConfigProvider::Slot() {
  // A function-local static exists from its first use on, whichever caller comes first.
  static std::shared_ptr<const DeserializedObject> loaded;
  return loaded;
}

namespace {
std::string& SourceFile() {
  static std::string path;
  return path;
}

std::optional<std::string> ReadConfigText() {
  if (SourceFile().empty()) return engine::resources::LoadText("config");
  std::ifstream in(SourceFile(), std::ios::binary);
  // An unreadable file takes the same path in Load as a missing resource.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

void ConfigProvider::SetSourceFile(std::string path) { SourceFile() = std::move(path); }

void ConfigProvider::Load() {
  std::optional<std::string> text = ReadConfigText();
  if (!text) {
    engine::log::Error("Assets/Resources/config.txt 設定ファイルの読み込みに失敗しました。");
    return;
  }
  // The slot is the record's only owner, so references obtained from app(), env() and the others
  // must not be kept across a Load.
  Slot() = std::make_shared<const DeserializedObject>(Parse(*text));
}

ConfigProvider::DeserializedObject ConfigProvider::Parse(std::string_view yaml) {
  try {
    return engine::yaml::ReadStrict<DeserializedObject>(yaml);
  } catch (const YAML::Exception& e) {
    throw engine::yaml::Error(std::string("configuration: ") + e.what());
  }
}

bool ConfigProvider::IsLoaded() { return Slot() != nullptr; }

const ConfigProvider::DeserializedObject& ConfigProvider::Loaded() {
  if (!Slot()) throw std::logic_error("the configuration is read before it was loaded");
  return *Slot();
}

const ConfigProvider::App& ConfigProvider::app() { return Loaded().app; }
const ConfigProvider::Env& ConfigProvider::env() { return Loaded().env; }
const ConfigProvider::Platform& ConfigProvider::ios() { return Loaded().ios; }
const ConfigProvider::Platform& ConfigProvider::android() { return Loaded().android; }
const ConfigProvider::Links& ConfigProvider::links() { return Loaded().links; }

std::string ConfigProvider::ApiUrl() { return SelectUrl(Loaded().env.urls.api, Loaded().env.IsStaging); }

std::string ConfigProvider::MonitorUrl() { return SelectUrl(Loaded().env.urls.monitor, Loaded().env.IsStaging); }

}  // namespace Tessera
