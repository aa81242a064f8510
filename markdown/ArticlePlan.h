#pragma once
// What the markdown view builds for an article: the nodes of its elements,
// in order, with their final texts and sizes. Planned from the parser's
// elements away from the main thread; the view then only creates nodes.

#include "markdown/Parser.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tessera::Markdown {

// A text node holds at most this many characters; a longer paragraph becomes
// several nodes.
inline constexpr std::size_t kNodeCharacters = 2000;
// List items are indented by at most this many levels.
inline constexpr int kIndentLevels = 10;

struct TextStyle {
  float fontSize = 14;
  float lineSpacing = 1;
};

// One node of the article, and the spacer that follows it.
struct NodeSpec {
  enum class Kind { Paragraph, Heading, ListItem, ThematicBreak, Image };
  Kind kind = Kind::Paragraph;
  std::string text;     // text nodes: the rich text; Image: the picture's path
  std::string linkUrl;  // Image: the address a tap opens
  float fontSize = 0;   // text nodes
  float spacerAfter = 0;  // height of a spacer after the node; 0: none
};

// The nodes of `elements` for an article in `directory` (its folder in the
// cache, "news/12/").
std::vector<NodeSpec> PlanArticle(const std::vector<Parser::Element>& elements, const TextStyle& style,
                                  std::string_view directory);

// The size of a heading of `level` (1 to 6; others count as the nearest) at
// `fontSize`: fontSize × (2.0 − 0.2 × (level − 1)), rounded half to even.
float HeadingSize(float fontSize, int level);
// A list item's text: its indentation, number or bullet, then `content`.
std::string ListItemText(const Parser::Element& item);

// A paragraph written "[size=N]text[/size]": the size and the text shown.
struct SizedText {
  float size = 0;
  std::string text;
};
// The size tag's size (kept within 8 and 4 × `fontSize`) and text; false when
// `content` has no "[size=" or it does not match the tag's pattern.
bool ReadSizeTag(std::string_view content, float fontSize, SizedText& out);

// Every <size=N> tag of `text` with N kept within `minimum` and `maximum`.
std::string ClampSizeTags(std::string_view text, float minimum, float maximum);

// `text` cut into pieces of at most `maxCharacters` characters, never inside
// a tag or an anchor; tags open at a cut are closed at the end of one piece
// and opened again at the start of the next.
std::vector<std::string> SplitLongText(std::string_view text, std::size_t maxCharacters = kNodeCharacters);

// A picture's path in the article's folder: in a relative path every
// "images/" becomes `directory`; addresses stay as written.
std::string PicturePath(std::string_view written, std::string_view directory);

}  // namespace Tessera::Markdown
