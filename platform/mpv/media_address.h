#pragma once
// What the player hands to mpv for an address: a packaged file's path, the
// path of a "file://" address, or an http(s) address as it is. Any other
// scheme (mpv would open many) is refused.

#include <optional>
#include <string>
#include <string_view>

namespace engine::video {

std::optional<std::string> ResolveMediaAddress(std::string_view address);

}  // namespace engine::video
