// FirstAnchorHref reads each added byte once; after every addition its answer
// must equal RE2's full search of text + "</a>".
// The input is the sequence of additions, separated by 0xFF bytes.

#include "markdown/Anchor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Bytes outside printable ASCII as \xHH, so that a report shows NULs and
// broken UTF-8 as they are.
std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      escaped += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      escaped += hex;
    }
  }
  return escaped;
}

std::string FullSearch(const std::string& text) {
  re2::StringPiece href;
  const std::string subject = text + "</a>";
  return re2::RE2::PartialMatch(subject, Tessera::AnchorPattern(), &href) ? std::string(href) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Tessera::FirstAnchorHref finder;
  std::string text;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\xff', start);
    if (end == std::string_view::npos) end = input.size();
    text.append(input.substr(start, end - start));
    const std::string expected = FullSearch(text);
    const std::string& found = finder.Find(text);
    if (found != expected) {
      std::fprintf(stderr, "text [%s]: found [%s], expected [%s]\n", Escaped(text).c_str(), Escaped(found).c_str(),
                   Escaped(expected).c_str());
      std::abort();
    }
    start = end + 1;
  }
  return 0;
}
