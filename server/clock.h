#pragma once
// Time on the server: seconds since the Unix epoch (UTC) everywhere, and the
// "yyyy-MM-dd HH:mm:ss" text form the content records carry (read as UTC).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tessera::Server {

std::int64_t NowSeconds();
std::string FormatTimestamp(std::int64_t seconds);
// "yyyy-MM-dd HH:mm:ss" exactly; anything else gives nothing.
std::optional<std::int64_t> ParseTimestamp(std::string_view text);
// "yyyy-MM-dd" exactly.
bool IsCalendarDate(std::string_view text);

}  // namespace Tessera::Server
