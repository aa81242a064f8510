#pragma once
// CommonMark: parse a text with the standard's default settings (strict
// CommonMark, no extensions, soft breaks kept soft, no source positions), walk
// its syntax tree depth first, and render the standard HTML.
// One implementation per host (platform/cmark); no library type appears here.
//
//   engine::CommonMark::install(std::make_unique<engine::CmarkCommonMark>());
//   auto document = engine::CommonMark::the().Parse(text);

#include "platform/service.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
namespace commonmark {

enum class NodeType {
  // Blocks
  Document,
  BlockQuote,
  List,
  Item,
  CodeBlock,  // fenced or indented
  HtmlBlock,
  CustomBlock,
  Paragraph,
  Heading,  // ATX or setext
  ThematicBreak,
  // Inlines
  Text,
  SoftBreak,
  LineBreak,
  Code,
  HtmlInline,
  CustomInline,
  Emphasis,
  Strong,
  Link,
  Image,
};

// One node of a Document, as the walk meets it. The texts stay valid while
// the Document lives.
struct Node {
  NodeType type = NodeType::Document;
  const void* id = nullptr;  // the same for every entry of one node
  std::string_view literal;  // text, code span, code block, raw HTML; else empty
  std::string_view url;      // link, image
  std::string_view title;    // link, image; empty when absent
  int headingLevel = 0;      // heading: 1 to 6
  bool orderedList = false;  // list
  bool tightList = false;    // list

  bool IsBlock() const { return type <= NodeType::ThematicBreak; }
  bool operator==(const Node& other) const { return id == other.id; }
};

// One step of the walk. A node with children gives an opening entry before
// them and a closing entry after them; a node without children (for a block:
// no child blocks and no inline content) gives one entry with both flags set.
struct Entry {
  Node node;
  bool isOpening;
  bool isClosing;
};

class Document {
 public:
  virtual ~Document() = default;
  // The standard HTML rendering (raw HTML and unsafe links omitted).
  virtual std::string RenderHtml() const = 0;
  // Calls visit for every entry, depth first in document order.
  virtual void Walk(const std::function<void(const Entry&)>& visit) const = 0;
};

}  // namespace commonmark

class CommonMark : public Service<CommonMark> {
 public:
  // Any text parses; invalid UTF-8 and NUL bytes become U+FFFD.
  virtual std::unique_ptr<commonmark::Document> Parse(std::string_view text) const = 0;
};

}  // namespace engine
