#pragma once
// Text layout shared by the headless model and the renderer: rich-text tags,
// explicit line breaks, word wrap (between CJK characters and at spaces),
// line spacing, preferred size, the region of every visible character and
// where a caret stands.
//
// Invalid UTF-8 and NUL bytes are drawn as U+FFFD; carriage returns are
// skipped and tabs drawn as spaces.
//
// Layout coordinates are design units from the top-left of the text box,
// x to the right and y DOWN (lines are stacked from the top).
//
// Tags (when Text::richText is on): <b>, <i>, <color=#RRGGBB[AA]> or
// <color=name>, <size=N>, each closed by </b>, </i>, </color>, </size>.
// A tag that is unknown, malformed, not closed, or closed out of order is
// drawn as text.

#include "platform/engine/math.h"
#include "platform/engine/ui/graphics.h"
#include "platform/service.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct FontStyle {
  float size = 24;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

// Font measurements in design units, installed by the font backend.
class FontMetrics : public Service<FontMetrics> {
 public:
  // Distance from one baseline to the next at a line spacing of 1.
  virtual float LineHeight(float size) const = 0;
  // Distance from the top of a line to its baseline.
  virtual float Ascent(float size) const = 0;
  // Horizontal advance of a run of UTF-8 text.
  virtual float Advance(std::string_view utf8, const FontStyle& style) const = 0;
};

// A piece of one line drawn in one style.
struct TextRun {
  std::string text;
  FontStyle style;
  std::optional<Color> color;  // set by <color=…>; otherwise the Text's colour
  float x = 0;                 // left edge
  float width = 0;
};

struct TextLine {
  std::vector<TextRun> runs;
  float top = 0;       // top of the line box
  float baseline = 0;  // y of the baseline
  float height = 0;    // line box height (line height x line spacing)
  float width = 0;     // drawn width, trailing spaces excluded
  float left = 0;      // where the line starts once aligned
};

// One visible character: its bytes in Text::text and where it is drawn.
struct CharacterRegion {
  size_t sourceOffset = 0;
  size_t sourceLength = 0;
  int line = 0;
  Rect rect;  // layout coordinates: x, y = top-left
};

struct TextLayout {
  std::vector<TextLine> lines;
  std::vector<CharacterRegion> characters;
  float preferredWidth = 0;   // the widest line
  float preferredHeight = 0;  // every line box stacked
};

// Lays `text` out for a box `width` wide. Word wrap (when Text::wordWrap is
// on) keeps lines within `width`; lines are aligned horizontally within it
// (within the widest line when `width` is not positive or not finite).
TextLayout LayoutText(const Text& text, float width);
float PreferredHeight(const Text& text, float width);
float PreferredWidth(const Text& text);

// The text as drawn, without the tags that take effect.
std::string VisibleText(const Text& text);

// The index in TextLayout::characters of the character at `point` (layout
// coordinates), or -1 when no character is there.
int CharacterAt(const TextLayout& layout, Vec2 point);

// Where a caret standing before byte `offset` of Text::text is drawn in
// `layout` (laid out for `width`): a zero-width rectangle as tall as its line.
// In an empty text it stands where the first line would start.
Rect CaretRect(const Text& text, const TextLayout& layout, float width, size_t offset);

// Colour names accepted by <color=name> ("red", "white", …).
std::optional<Color> NamedColor(std::string_view name);

}  // namespace engine
