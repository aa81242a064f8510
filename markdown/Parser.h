#pragma once
// Turns one article's markdown into the flat element list that the markdown
// view builds its nodes from. Block structure becomes element boundaries;
// emphasis, strong emphasis and links become "<i>", "<b>" and anchor tags in
// the element text; what the view cannot show (code, HTML blocks, image
// alternative text, block-quote and loose-list structure) is dropped.

#include "markdown/Anchor.h"
#include "platform/commonmark.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessera {

class Parser {
 public:
  enum class ElementType : std::int32_t {
    Paragraph = 0,
    Heading = 1,
    ListItem = 2,
    ThematicBreak = 3,
    Image = 4,
  };

  struct Element {
    ElementType Type = ElementType::Paragraph;
    // Text with inline tags; for an Image its destination as written; null for a ThematicBreak.
    std::optional<std::string> Content;
    // Image only: the address the image opens when tapped, or "".
    std::optional<std::string> LinkUrl;
    std::int32_t Level = 0;     // Heading: 1 to 6; ListItem: nesting depth from 1
    std::int32_t ListType = 0;  // ListItem: 0 bullet, 1 ordered
    std::int32_t Count = 0;     // ListItem: 1-based position in its own list

    bool operator==(const Element&) const = default;
  };

  virtual ~Parser() = default;

  // Any text gives a list (the empty text an empty one). The list is owned by
  // the parser and replaced by the next Parse.
  const std::vector<Element>& Parse(std::string_view text);

  // One call per walk entry; ignoreChildNodes set to true skips the node's children.
  virtual void ExtractBlock(const engine::commonmark::Node& block, bool isOpening, bool isClosing,
                            bool& ignoreChildNodes);
  virtual void ExtractInline(const engine::commonmark::Node& inline_, bool isOpening, bool isClosing,
                             bool& ignoreChildNodes);

 protected:
  // Text gathered since the last element was emitted.
  std::string _correctString;
  // Number of lists open at this point of the walk.
  std::int32_t _listNesting = 0;
  // Per nesting level (index = level - 1): items opened so far in the list
  // open at that level. Ten slots to start with; deeper lists add slots, so
  // their items keep their real depth.
  std::vector<std::int32_t> _listCounter = std::vector<std::int32_t>(10, 0);
  // Per nesting level: the type of the list open there (0 bullet, 1 ordered).
  std::vector<std::int32_t> _listType;
  std::vector<Element> _elements;
  // Stacks whose top (back) is in force; the bottom false is never popped.
  std::vector<bool> RenderTightParagraphs{false};   // inside a tight list
  std::vector<bool> RenderPlainTextInlines{false};  // inside an image's alternative text

 private:
  void Reset();
  void Walk(const engine::commonmark::Document& document);
  void ExtractNormalInline(const engine::commonmark::Node& inline_, bool isOpening, bool isClosing,
                           bool& ignoreChildNodes);
  void ExtractPlainTextInline(const engine::commonmark::Node& inline_, bool isOpening, bool isClosing,
                              bool& ignoreChildNodes);
  void OpenList(const engine::commonmark::Node& list);
  void CloseList();
  std::int32_t InnermostListType() const;
  void AppendLinkOpening(const engine::commonmark::Node& link);
  // Appends an element and starts gathering text anew.
  void Emit(Element element);
  void EmitText(ElementType type, std::int32_t level = 0);
  void EmitListItem();
  void AppendImage(const engine::commonmark::Node& image);

  FirstAnchorHref _firstAnchorHref;
};

// The enumeration's name: "Paragraph", "Heading", "ListItem", "ThematicBreak", "Image".
std::string_view Name(Parser::ElementType type);

}  // namespace Tessera
