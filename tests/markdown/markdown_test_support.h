/*
 * Lets the markdown tests build parser elements in one call and see them as JSON when an assertion
 * fails. The builders set just the fields their kind of element needs and leave the others at
 * their defaults. PrintTo stands in the Tessera namespace because gtest finds it by
 * argument-dependent lookup on the element's type.
 */
#pragma once
// Shared by the markdown tests: the CommonMark backend installed, element
// builders, and readable failure output.

#include "markdown/ElementJson.h"
#include "markdown/Parser.h"
#include "platform/cmark/cmark_commonmark.h"

#include <memory>
#include <ostream>
#include <string>

namespace Tessera {

// gtest prints elements as their JSON line.
inline void PrintTo(const Parser::Element& element, std::ostream* out) { *out << ToJson(element); }

}  // namespace Tessera

namespace markdown_test {

using Element = Tessera::Parser::Element;
using Type = Tessera::Parser::ElementType;

constexpr int kBullet = 0;
constexpr int kOrdered = 1;

// May be called before every test: the backend is installed for the whole process, and a later
// call finds it there and does nothing.
inline void InstallCommonMark() {
  if (!engine::CommonMark::installed()) engine::CommonMark::install(std::make_unique<engine::CmarkCommonMark>());
}

inline Element Paragraph(std::string text) { return {.Type = Type::Paragraph, .Content = std::move(text)}; }
inline Element Heading(int level, std::string text) {
  return {.Type = Type::Heading, .Content = std::move(text), .Level = level};
}
inline Element Item(int level, int listType, int count, std::string text) {
  return {.Type = Type::ListItem, .Content = std::move(text), .Level = level, .ListType = listType, .Count = count};
}
inline Element Break() { return {.Type = Type::ThematicBreak}; }
inline Element Image(std::string destination, std::string linkUrl) {
  return {.Type = Type::Image, .Content = std::move(destination), .LinkUrl = std::move(linkUrl)};
}

}  // namespace markdown_test
