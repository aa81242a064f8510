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
//
// Font sizes (Text::fontSize and <size=N>) are clamped to [kMinFontSize,
// kMaxFontSize]: a glyph is rasterised at its size times the window's pixel
// scale, and an unbounded size from content would allocate a bitmap of that
// size squared.

#include "platform/engine/math.h"
#include "platform/engine/ui/graphics.h"
#include "platform/service.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// The largest size is a quarter of the design canvas's height, about seven
// times the largest size the screens use: at a window scale of 2 one glyph
// raster stays within about 512 x 600 pixels (1.2 MB).
inline constexpr float kMinFontSize = 1;
inline constexpr float kMaxFontSize = 256;
// A font size as the layout uses it: clamped, and kMinFontSize for NaN.
float ClampFontSize(float size);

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

// A piece of one line drawn in one style. Runs are at most kMaxRunWidth wide
// and kMaxRunCharacters long (a longer piece is split in several), so that no
// raster of a run grows with the length of a text and the renderer can leave
// out the runs outside the visible area.
inline constexpr float kMaxRunWidth = 1024;
inline constexpr size_t kMaxRunCharacters = 256;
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

// One drawn character: its bytes in Text::text and where it is drawn. The
// characters that a line limit leaves out have none, nor has the "…" that
// stands for them.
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
// Text::maxLines cuts the text as its comment says; without a box only the
// number of lines is limited.
TextLayout LayoutText(const Text& text, float width);
float PreferredHeight(const Text& text, float width);
float PreferredWidth(const Text& text);

// The layout of `text` for a box `width` wide, kept with the Text: it is laid
// out again only once the width or one of the text's own fields that the
// layout reads (text, font size, bold, italic, alignment, word wrap, line
// spacing, rich text, line limit) has changed. For the texts that are laid out
// more than once per change (drawn every frame, measured and drawn); the
// reference holds until the next call for the same Text. Main thread only.
const TextLayout& CachedLayout(const Text& text, float width);

// The text as drawn, without the tags that take effect.
std::string VisibleText(const Text& text);

// The index in TextLayout::characters of the character at `point` (layout
// coordinates), or -1 when no character is there.
int CharacterAt(const TextLayout& layout, Vec2 point);

// The rectangles (layout coordinates) of the drawn characters whose bytes
// overlap [begin, end) of Text::text: one for each line the range touches,
// from its first character's left edge to its last one's right edge, as tall
// as the line. Empty when none of them is drawn.
std::vector<Rect> RangeRects(const TextLayout& layout, size_t begin, size_t end);

// The node-local y (y up) of the top of a text's content `height` high,
// aligned vertically in `box` by `anchor`.
float ContentTop(const Rect& box, float height, TextAnchor anchor);

// Where the layout of a text stands in its node: layout coordinates (y down
// from the content's top) to the node's local space (y up) and back.
struct TextPlacement {
  Rect box;       // the node's local rectangle
  float top = 0;  // node-local y of the layout's top
  Vec2 ToLocal(Vec2 layoutPoint) const { return {box.x + layoutPoint.x, top - layoutPoint.y}; }
  Rect ToLocal(const Rect& r) const { return {box.x + r.x, top - r.yMax(), r.width, r.height}; }
  Vec2 ToLayout(Vec2 localPoint) const { return {localPoint.x - box.x, top - localPoint.y}; }
};
// The placement of `layout` (laid out for box.width) in `box`.
TextPlacement PlaceLayout(const Text& text, const TextLayout& layout, const Rect& box);

// Hit testing a text as it is drawn in its node's rectangle (layout must be
// current). The character under a point of the node's local space or of the
// canvas, with its rectangle in that space; nothing when no drawn character is
// there.
std::optional<CharacterRegion> CharacterAtLocalPoint(const Text& text, Vec2 localPoint);
std::optional<CharacterRegion> CharacterAtCanvasPoint(const Text& text, Vec2 canvasPoint);
// RangeRects in the node's local space, or on the canvas (the bounding box of
// each rectangle as the node's transform maps it).
std::vector<Rect> RangeRectsInNode(const Text& text, size_t begin, size_t end);
std::vector<Rect> RangeRectsOnCanvas(const Text& text, size_t begin, size_t end);

// The bytes of Text::text that hold bytes [visibleBegin, visibleEnd) of
// VisibleText(text): tags taking effect before the range are skipped, those
// inside it included.
std::pair<size_t, size_t> SourceRange(const Text& text, size_t visibleBegin, size_t visibleEnd);

// Where a caret standing before byte `offset` of Text::text is drawn in
// `layout` (laid out for `width`): a zero-width rectangle as tall as its line.
// In an empty text it stands where the first line would start.
Rect CaretRect(const Text& text, const TextLayout& layout, float width, size_t offset);

// Colour names accepted by <color=name> ("red", "white", …).
std::optional<Color> NamedColor(std::string_view name);

}  // namespace engine
