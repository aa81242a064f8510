// Any configuration text loads or fails with engine::yaml::Error (or the
// yaml-cpp error that ConfigProvider::Parse turns into one).

#include "core/ConfigProvider.h"
#include "platform/yaml.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    engine::yaml::ReadStrict<Tessera::ConfigProvider::DeserializedObject>(text);
  } catch (const engine::yaml::Error&) {
  } catch (const YAML::Exception&) {
  }
  return 0;
}
