// Any bytes parse, and every element is well formed for its type.
//   markdown_parse_fuzzer -dict=fuzz/markdown/markdown.dict WORKDIR fuzz/markdown/corpus

#include "markdown/Parser.h"
#include "platform/cmark/cmark_commonmark.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

using Tessera::Parser;
using Type = Parser::ElementType;

// Aborts on a failed condition, because the fuzzer takes a crash as a finding; the element's
// index, type and broken rule go to stderr first.
void Require(bool condition, const char* what, const Parser::Element& element, std::size_t index) {
  if (condition) return;
  std::fprintf(stderr, "element %zu (%s): %s\n", index, std::string(Tessera::Name(element.Type)).c_str(), what);
  std::abort();
}

bool IsValidUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();  // the strict error handler throws on invalid UTF-8
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

void CheckElement(const Parser::Element& e, std::size_t i) {
  Require(e.Content.has_value() == (e.Type != Type::ThematicBreak), "Content null exactly for a break", e, i);
  Require(e.LinkUrl.has_value() == (e.Type == Type::Image), "LinkUrl set exactly for an image", e, i);
  if (e.Content) Require(IsValidUtf8(*e.Content), "Content is valid UTF-8", e, i);
  if (e.LinkUrl) Require(IsValidUtf8(*e.LinkUrl), "LinkUrl is valid UTF-8", e, i);
  switch (e.Type) {
    case Type::Heading:
      Require(e.Level >= 1 && e.Level <= 6, "heading level 1 to 6", e, i);
      break;
    case Type::ListItem:
      // Content can be dereferenced here because the first check has already aborted for a list
      // item without it.
      Require(!e.Content->empty(), "list item has text", e, i);
      Require(e.Level >= 1, "list item level from 1", e, i);
      Require(e.ListType == 0 || e.ListType == 1, "list type 0 or 1", e, i);
      Require(e.Count >= 1, "list item count from 1", e, i);
      break;
    default:
      // Types other than headings and list items must leave Level at zero.
      Require(e.Level == 0, "no level", e, i);
      break;
  }
  // Kept outside the switch so that it covers headings as well as the types of the default case.
  if (e.Type != Type::ListItem) Require(e.ListType == 0 && e.Count == 0, "no list fields", e, i);
}

}  // namespace

// libFuzzer calls this once before the first input, so the CommonMark implementation is installed
// before any Parse.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::log::SetConsole(false);
  engine::log::SetLevel(engine::log::Level::Debug);  // format every log line too
  engine::CommonMark::install(std::make_unique<engine::CmarkCommonMark>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A new parser for each input keeps state from carrying over, so a finding can be replayed from
  // its input alone.
  Parser parser;
  const auto& elements = parser.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  for (std::size_t i = 0; i < elements.size(); ++i) CheckElement(elements[i], i);
  return 0;
}
