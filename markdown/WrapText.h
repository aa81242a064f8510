#pragma once
// Markdown.WrapText: the text of the article's paragraph, heading and list
// item nodes. It breaks its text into lines by the Japanese line-break rules
// itself, on the engine's font metrics, and hands the engine text the lines
// with explicit line breaks (engine wrap off); its node is as tall as the
// lines. Anchors in the text become green, tappable link text.

#include "core/BaseBehaviour.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/graphics.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessera::Markdown {

// The colour of link text.
inline constexpr engine::Color kLinkColor{0, 1, 0, 1};

// One link of a text: its address and the bytes of the text its words cover.
struct Link {
  std::string href;
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const Link&, const Link&) = default;
};

// A text whose anchors were replaced by their words, drawn green.
struct LinkedText {
  std::string markup;
  std::vector<Link> links;  // ranges in `markup`, in text order
};

// Replaces every anchor <a href="…">words</a> with its words (white space
// around them trimmed) in a green colour tag, and notes each link. The words
// may hold <b> and <i> tags.
LinkedText ResolveAnchors(std::string_view text);

// Where line breaks go in a text laid out on one line: each visible character
// with the bytes it covers in the text and its advance.
struct MeasuredCharacter {
  std::size_t offset = 0;
  std::size_t length = 0;
  char32_t codepoint = 0;
  float width = 0;
};

// The lengths (in characters) of the unbreakable pieces of a run of characters.
std::vector<std::size_t> PieceLengths(const std::vector<MeasuredCharacter>& characters);

// Gives `to` the size, bold, italic, line spacing and rich-text setting of `from`.
void CopyTextStyle(const engine::Text& from, engine::Text& to);

// The text's line breaks and dropped spaces, as edits of the text.
struct WrapEdit {
  std::size_t offset = 0;  // in the original text
  bool removesSpace = false;  // true: the space at offset goes; false: "\n" goes in before offset
};

// `markup` (rich text) with line breaks inserted so that no line is wider
// than `width`, measured as `style` draws it; the edits made, in order.
struct Wrapped {
  std::string text;
  std::vector<WrapEdit> edits;
};
Wrapped WrapMarkup(const std::string& markup, float width, const engine::Text& style);

class WrapText : public BaseBehaviour {
 public:
  // Base size (the size the scale applies to), colour and line spacing. Size
  // and line spacing are taken when above 0.
  void SetFontStyles(float size, engine::Color color, float lineSpacing);
  // Displayed size = base size × scale, truncated to whole points.
  void SetFontScale(float scale);
  // Shows `text` wrapped to the node's width; its anchors become links.
  void UpdateText(std::string_view text);

  float BaseSize() const { return _baseSize; }
  engine::Text* text() const { return _text; }
  const std::vector<Link>& Links() const { return _linked.links; }
  // The address of the link drawn at `canvasPoint`, if one is there.
  std::optional<std::string> LinkAt(engine::Vec2 canvasPoint) const;

  float Width() const;
  float Height() const;
  void SetWidth(float width);

 protected:
  void Awake() override;
  // Wraps again when the node's width has changed since the last wrap.
  void Update(float deltaSeconds) override;

 private:
  void Rewrap();
  // The byte of the shown text at `canvasPoint` (the seam for link taps).
  std::optional<std::size_t> ShownOffsetAt(engine::Vec2 canvasPoint) const;
  // The byte of the markup that a byte of the shown text stands for.
  std::size_t MarkupOffset(std::size_t shownOffset) const;

  engine::Text* _text = nullptr;
  float _baseSize = 14;
  LinkedText _linked;
  std::vector<WrapEdit> _edits;
  float _wrappedWidth = -1;
  float _wrappedSize = -1;
};

// Opens a link of an article in the external browser (http, https and mailto
// only), writing its address to the log.
void OpenLink(const std::string& href);

}  // namespace Tessera::Markdown
