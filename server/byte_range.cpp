/*
 * Turns a Range header into inclusive offsets by splitting it at "=" and "-" and weighing the two
 * numbers against the file's size. Returning {} means Whole, the default kind.
 */
#include "server/byte_range.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace Tessera::Server {
namespace {

std::optional<std::uint64_t> Digits(std::string_view text) {
  std::uint64_t value = 0;
  // 18 digits stay below 10^18, so the value cannot overflow. An empty text gives nothing too,
  // which ParseRange tells apart by looking at the text.
  if (text.empty() || text.size() > 18) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsBytesUnit(std::string_view unit) {
  constexpr std::string_view kBytes = "bytes";
  return unit.size() == kBytes.size() && std::equal(unit.begin(), unit.end(), kBytes.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

RequestedBytes ParseRange(std::string_view header, std::uint64_t size) {
  std::size_t equals = header.find('=');
  if (equals == std::string_view::npos || !IsBytesUnit(header.substr(0, equals))) return {};
  std::string_view spec = header.substr(equals + 1);
  std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
  std::string_view firstText = spec.substr(0, dash), lastText = spec.substr(dash + 1);
  auto first = Digits(firstText), last = Digits(lastText);
  if ((!firstText.empty() && !first) || (!lastText.empty() && !last) || (!first && !last)) return {};
  // A suffix counts from the end: of 1000 bytes, "bytes=-200" is 800 to 999, and a length of 5000
  // is cut to the whole file.
  if (!first) {
    if (*last == 0 || size == 0) return {RequestedBytes::Unsatisfiable};
    return {RequestedBytes::Part, size - std::min(*last, size), size - 1};
  }
  // Tested before the size, so a reversed range past the end is ignored rather than refused.
  if (last && *last < *first) return {};  // invalid: ignored
  if (*first >= size) return {RequestedBytes::Unsatisfiable};
  return {RequestedBytes::Part, *first, last ? std::min(*last, size - 1) : size - 1};
}

}  // namespace Tessera::Server
