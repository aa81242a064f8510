#include "platform/mpv/media_address.h"

#include "platform/resources.h"

#include <filesystem>

namespace engine::video {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A packaged name stays inside the packaged folder.
bool IsPlainPackagedName(std::string_view name) {
  if (name.empty() || name.find("://") != std::string_view::npos) return false;
  const std::filesystem::path path(name);
  if (path.is_absolute()) return false;
  // Compares whole path components, so "a..b.mp4" passes while "x/../y.mp4" is refused.
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ResolveMediaAddress(std::string_view address) {
  if (StartsWith(address, "http://") || StartsWith(address, "https://")) return std::string(address);
  if (StartsWith(address, "file://")) {
    const std::string_view path = address.substr(7);
    if (!StartsWith(path, "/")) return std::nullopt;
    return std::string(path);
  }
  if (!IsPlainPackagedName(address)) return std::nullopt;
  return resources::PackagedPath(address).string();
}

}  // namespace engine::video
