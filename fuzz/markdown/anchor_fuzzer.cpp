// FirstAnchorHref searches again only when an addition can change the answer;
// after every addition its answer must equal a full search of text + "</a>".
// The input is the sequence of additions, separated by 0xFF bytes.

#include "markdown/Anchor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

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
      std::fprintf(stderr, "text [%s]: found [%s], expected [%s]\n", text.c_str(), found.c_str(), expected.c_str());
      std::abort();
    }
    start = end + 1;
  }
  return 0;
}
