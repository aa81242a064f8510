#pragma once
// Long texts in log lines: an article or its HTML can be megabytes, and a log
// line that size costs the log file and every sink that reads it.

#include <cstddef>
#include <string>
#include <string_view>

namespace Tessera::Util {

inline constexpr std::size_t kLogTextLimit = 4096;

// `text` as it is when it fits in `limit` bytes; otherwise its first bytes up
// to `limit` (never cutting a UTF-8 character) followed by
// " … (N bytes)" with the whole length.
inline std::string LogText(std::string_view text, std::size_t limit = kLogTextLimit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out(text.substr(0, cut));
  out += " … (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace Tessera::Util
