/*
 * Turns the UTF-8 source of a Text into positioned lines and maps between points, source bytes and
 * visible bytes. The source is decoded into styled glyphs, these are measured and broken into
 * lines, and the lines are cut, built and stacked before alignment shifts them sideways. Layout
 * coordinates start at the top of the first line and grow downwards; a TextPlacement converts them
 * to the node's space. Glyphs and character regions keep byte offsets into the source with its
 * tags, so hits and ranges can be traced back to it.
 */
#include "platform/engine/ui/text_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// ---- UTF-8

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
constexpr char32_t kEllipsisCodepoint = 0x2026;

struct Decoded {
  char32_t codepoint;
  size_t length;  // bytes consumed (at least 1)
  bool valid;
};

// Decodes the character starting at `at`, which must lie inside `s`. A rejected sequence consumes
// one byte and yields U+FFFD, so decoding resumes at the very next byte: E2 82 at the end of the
// text becomes two replacement characters.
Decoded DecodeUtf8(std::string_view s, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char first = byte(at);
  if (first < 0x80) return {first, 1, true};
  size_t length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 && first < 0xE0 ? 2 : 0;
  if (length == 0 || at + length > s.size()) return {0xFFFD, 1, false};
  // Keeps the payload bits of the lead byte, then each further byte adds six. E2 80 A6 starts as
  // 2, becomes 0x80 and ends as 0x2026.
  char32_t cp = first & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1, false};
    cp = (cp << 6) | (next & 0x3F);
  }
  // Longer forms of small code points and UTF-16 surrogates are not valid UTF-8. Two-byte
  // sequences need no check, as lead bytes below C2 were refused above.
  bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1, false};
  return {cp, length, true};
}

// ---- character classes for line breaking

bool IsSpace(char32_t c) { return c == ' ' || c == 0x3000; }

bool IsCjk(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x2FFFF);
}

// Characters that may not begin a line (closing marks, small kana, the long vowel mark).
bool MayNotStartLine(char32_t c) {
  static constexpr std::u32string_view set =
      U"、。，．・：；？！ー―…‥）］｝〕〉》」』】〙〗’”ゝゞ々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ,.!?:;)]}%";
  return set.find(c) != std::u32string_view::npos;
}

// Characters that may not end a line (opening marks).
bool MayNotEndLine(char32_t c) {
  static constexpr std::u32string_view set = U"（［｛〔〈《「『【〘〖‘“([{";
  return set.find(c) != std::u32string_view::npos;
}

// May a line break fall between `before` and `after`?
bool CanBreakBetween(char32_t before, char32_t after) {
  if (IsSpace(after)) return false;  // spaces stay at the end of the line they follow
  // Asked before the line-start rule, so after a space even a closing mark may begin a line.
  if (IsSpace(before)) return true;
  if (MayNotStartLine(after) || MayNotEndLine(before)) return false;
  // Two letters of a Latin word never part here, while a break may fall on either side of a CJK
  // character.
  return IsCjk(before) || IsCjk(after);
}

// ---- rich-text tags

enum class TagKind { Bold, Italic, Color, Size };

// ParseTag fills in what the tag means, FindTags where it stands and whether it has a partner.
struct Tag {
  size_t begin = 0, end = 0;  // source range, '<' to '>' inclusive
  TagKind kind{};
  bool closing = false;
  Color color;
  float size = 0;
  bool matched = false;
};

std::string_view Unquoted(std::string_view value) {
  // A quote without its partner stays in the value, which then fails to parse as a colour or a
  // size.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Reads what stands between '<' and '>'. Names must match exactly, in lower case and without
// spaces; nullopt leaves the whole tag to be drawn as text.
std::optional<Tag> ParseTag(std::string_view body) {
  Tag tag;
  if (!body.empty() && body.front() == '/') {
    tag.closing = true;
    body.remove_prefix(1);
  }
  auto equals = body.find('=');
  std::string_view name = body.substr(0, equals);
  std::string_view value = equals == std::string_view::npos ? std::string_view{} : Unquoted(body.substr(equals + 1));
  bool hasValue = equals != std::string_view::npos;
  if (name == "b" || name == "i") {
    if (hasValue) return std::nullopt;
    tag.kind = name == "b" ? TagKind::Bold : TagKind::Italic;
    return tag;
  }
  if (name == "color") {
    tag.kind = TagKind::Color;
    if (tag.closing) return hasValue ? std::nullopt : std::optional(tag);
    if (!value.empty() && value.front() == '#') {
      if (!Color::FromHex(std::string(value).c_str(), tag.color)) return std::nullopt;
    } else if (auto named = NamedColor(value)) {
      tag.color = *named;
    } else {
      return std::nullopt;
    }
    return tag;
  }
  if (name == "size") {
    tag.kind = TagKind::Size;
    if (tag.closing) return hasValue ? std::nullopt : std::optional(tag);
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), tag.size);
    // The whole value must be a number, so "12px" is refused. Writing the test as !(size > 0)
    // refuses NaN along with zero and negative sizes.
    if (error != std::errc{} || end != value.data() + value.size() || !(tag.size > 0) || !std::isfinite(tag.size))
      return std::nullopt;
    return tag;
  }
  return std::nullopt;
}

// Every well-formed tag of `source`, with `matched` set on the pairs that open
// and close in order; the rest are drawn as text.
std::vector<Tag> FindTags(std::string_view source) {
  std::vector<Tag> tags;
  for (size_t at = source.find('<'); at != std::string_view::npos; at = source.find('<', at + 1)) {
    size_t close = source.find_first_of("<>", at + 1);
    // A '<' followed by another '<' before any '>' is plain text, and the search goes on from the
    // next one: in "1 < 2 <b>x</b>" the bold pair is still found.
    if (close == std::string_view::npos || source[close] != '>') continue;
    if (auto tag = ParseTag(source.substr(at + 1, close - at - 1))) {
      tag->begin = at;
      tag->end = close + 1;
      tags.push_back(*tag);
      at = close;
    }
  }
  std::vector<size_t> open;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (!tags[i].closing) {
      open.push_back(i);
    } else if (!open.empty() && tags[open.back()].kind == tags[i].kind) {
      tags[open.back()].matched = tags[i].matched = true;
      open.pop_back();
    }
  }
  // What remains is properly nested and in source order; Shape relies on both.
  std::erase_if(tags, [](const Tag& t) { return !t.matched; });
  return tags;
}

// ---- glyphs

struct Style {
  FontStyle font;
  // Empty where no colour tag applies.
  std::optional<Color> color;
  friend bool operator==(const Style&, const Style&) = default;
};

// One code point of the source. Newlines are glyphs too, with nothing to draw and no advance, so
// that line breaking can see them.
struct Glyph {
  size_t offset, length;  // bytes in the source
  std::string utf8;       // what is drawn
  char32_t codepoint;
  // Index into Shaped::styles.
  int style;
  float advance = 0;
};

struct Shaped {
  std::vector<Style> styles;
  std::vector<Glyph> glyphs;
};

// Equal styles share one index, so text after a closed tag gets back the index used before it. The
// search is linear.
int StyleIndex(std::vector<Style>& styles, const Style& style) {
  auto it = std::find(styles.begin(), styles.end(), style);
  if (it != styles.end()) return int(it - styles.begin());
  styles.push_back(style);
  return int(styles.size() - 1);
}

// Works on a copy of the enclosing style, so nested tags add up, while an inner size or colour
// replaces the outer one.
Style Apply(Style style, const Tag& tag) {
  switch (tag.kind) {
    case TagKind::Bold: style.font.bold = true; break;
    case TagKind::Italic: style.font.italic = true; break;
    case TagKind::Color: style.color = tag.color; break;
    case TagKind::Size: style.font.size = ClampFontSize(tag.size); break;
  }
  return style;
}

Shaped Shape(const Text& text) {
  Shaped out;
  std::string_view source = text.text;
  std::vector<Tag> tags = text.richText ? FindTags(source) : std::vector<Tag>{};
  // The bottom entry is the Text's own style. Tags come in matched pairs, so the pops below never
  // remove it.
  std::vector<Style> stack{{FontStyle{ClampFontSize(text.fontSize), text.bold, text.italic}, std::nullopt}};
  size_t nextTag = 0;
  for (size_t at = 0; at < source.size();) {
    // Tags are sorted by position, so looking at the next one is enough. Unmatched tags are not in
    // the list and fall through to be decoded as characters.
    if (nextTag < tags.size() && tags[nextTag].begin == at) {
      const Tag& tag = tags[nextTag++];
      if (tag.closing) stack.pop_back();
      else stack.push_back(Apply(stack.back(), tag));
      at = tag.end;
      continue;
    }
    Decoded d = DecodeUtf8(source, at);
    // Carriage returns make no glyph, so "\r\n" breaks a line once. Their bytes belong to no
    // character region.
    if (d.codepoint != '\r') {
      Glyph g{at, d.length, {}, d.codepoint, StyleIndex(out.styles, stack.back())};
      // A tab is drawn, measured and broken at like a single space.
      if (d.codepoint == '\t') g.codepoint = ' ';
      if (g.codepoint == ' ') g.utf8 = " ";
      // NUL is drawn as a bad byte: a run goes to the font as a C string.
      else if (g.codepoint != '\n')
        g.utf8 = d.valid && d.codepoint != 0 ? std::string(source.substr(at, d.length)) : std::string(kReplacement);
      out.glyphs.push_back(std::move(g));
    }
    at += d.length;
  }
  // Style index 0 exists even for a text without glyphs.
  if (out.styles.empty()) out.styles.push_back(stack.front());
  return out;
}

// Measures each glyph by itself, so widths are plain sums and lines can be cut and added up glyph
// by glyph, without kerning.
void MeasureGlyphs(Shaped& shaped) {
  const FontMetrics& metrics = FontMetrics::the();
  for (auto& g : shaped.glyphs)
    if (g.codepoint != '\n') g.advance = metrics.Advance(g.utf8, shaped.styles[g.style].font);
}

// ---- line breaking

struct LineRange {
  size_t begin, end;  // glyph indices, newline excluded
  int emptyStyle;     // the style that sizes an empty line
};

// Fills each line as far as it goes. With a width of 50 and glyphs 10 wide, "aaa bbb" fits up to
// the first b; the second b would reach 60, so the line ends after the space and "bbb" starts the
// next.
std::vector<LineRange> BreakLines(const Shaped& shaped, bool wrap, float width) {
  const auto& glyphs = shaped.glyphs;
  std::vector<LineRange> lines;
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  size_t start = 0, lastBreak = kNone;
  float x = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    if (g.codepoint == '\n') {
      lines.push_back({start, i, g.style});
      start = i + 1;
      lastBreak = kNone;
      x = 0;
      continue;
    }
    if (i > start && CanBreakBetween(glyphs[i - 1].codepoint, g.codepoint)) lastBreak = i;
    // Spaces never cause a break, and a glyph wider than the box stays alone on its line because
    // of i > start. This is a loop because the part carried over may still leave no room for the
    // glyph; it then breaks right before it.
    while (wrap && !IsSpace(g.codepoint) && i > start && x + g.advance > width + 0.01f) {
      // Without an allowed break in this line, the word is split before the current glyph.
      size_t at = lastBreak != kNone && lastBreak > start ? lastBreak : i;
      lines.push_back({start, at, glyphs[start].style});
      start = at;
      lastBreak = kNone;
      x = 0;
      // The glyphs between the break and the current one move to the new line, so their width is
      // added up again.
      for (size_t j = start; j < i; ++j) x += glyphs[j].advance;
    }
    x += g.advance;
  }
  int lastStyle = glyphs.empty() ? 0 : glyphs.back().style;
  // Text ending in a newline gets a last empty line: "a\n" gives two lines, the second as tall as
  // the newline's style. Empty text gives no line at all.
  if (!glyphs.empty()) lines.push_back({start, glyphs.size(), lastStyle});
  return lines;
}

float AlignmentFactor(TextAnchor anchor) {
  switch (anchor) {
    case TextAnchor::UpperCenter:
    case TextAnchor::MiddleCenter:
    case TextAnchor::LowerCenter: return 0.5f;
    case TextAnchor::UpperRight:
    case TextAnchor::MiddleRight:
    case TextAnchor::LowerRight: return 1;
    default: return 0;
  }
}

// The width of the glyphs of `range` without the spaces it ends in.
float DrawnWidth(const Shaped& shaped, const LineRange& range) {
  size_t end = range.end;
  while (end > range.begin && IsSpace(shaped.glyphs[end - 1].codepoint)) --end;
  float width = 0;
  for (size_t i = range.begin; i < end; ++i) width += shaped.glyphs[i].advance;
  return width;
}

// A line cut short by the line limit: its glyphs end at `end`, followed by
// `ellipsis` in the style of the last glyph kept.
struct EllipsisCut {
  size_t end;
  Glyph ellipsis;
};

// Keeps as much of `range` as fits in `width` together with a "…" (only the
// "…" when nothing else fits). The "…" follows neither a space nor an opening
// mark.
EllipsisCut CutWithEllipsis(const Shaped& shaped, const LineRange& range, float width) {
  const FontMetrics& metrics = FontMetrics::the();
  const auto& glyphs = shaped.glyphs;
  // The zero source length marks the ellipsis as standing for no source bytes. It takes the style
  // of the glyph before it, or the line's empty style when nothing is kept.
  auto ellipsisAfter = [&](size_t end) {
    int style = end > range.begin ? glyphs[end - 1].style : range.emptyStyle;
    return Glyph{0, 0, std::string(kEllipsis), kEllipsisCodepoint, style,
                 metrics.Advance(kEllipsis, shaped.styles[style].font)};
  };
  size_t end = range.end;
  float x = 0;
  for (size_t i = range.begin; i < end; ++i) x += glyphs[i].advance;
  // Drops one glyph at a time from the end. With six glyphs and an ellipsis of 10 each in a width
  // of 50, the totals are 70, 60 and 50, so four glyphs stay. The decrement comes first, so
  // glyphs[end] is the glyph just dropped.
  for (;; --end, x -= glyphs[end].advance) {
    // Returned even when the ellipsis alone is too wide, which guarantees that the loop ends.
    if (end == range.begin) return {end, ellipsisAfter(end)};
    char32_t last = glyphs[end - 1].codepoint;
    if (IsSpace(last) || MayNotEndLine(last)) continue;
    Glyph ellipsis = ellipsisAfter(end);
    if (x + ellipsis.advance <= width + 0.01f) return {end, std::move(ellipsis)};
  }
}

// Builds the drawable runs of one line and appends a region for each glyph of its range. Positions
// are relative to the line's own left and top; AddLines places the line vertically, and LayoutText
// shifts it sideways and fills in the regions' vertical extent.
TextLine BuildLine(const Shaped& shaped, const LineRange& range, const Glyph* ellipsis,
                   std::vector<CharacterRegion>& characters, int lineIndex) {
  const FontMetrics& metrics = FontMetrics::the();
  const auto& glyphs = shaped.glyphs;
  TextLine line;
  float lineHeight = 0, ascent = 0;
  // The tallest style on the line sets its height and ascent, so sizes mixed on a line share one
  // baseline.
  auto grow = [&](int style) {
    float size = shaped.styles[style].font.size;
    lineHeight = std::max(lineHeight, metrics.LineHeight(size));
    ascent = std::max(ascent, metrics.Ascent(size));
  };
  size_t runCharacters = 0;
  auto draw = [&](const Glyph& g, float x) {
    const Style& style = shaped.styles[g.style];
    // Neighbouring glyphs of the same style share a run until it reaches the width or character
    // limit. A single glyph wider than the limit still gets a run, as the limit only stops further
    // glyphs from joining.
    bool continues = !line.runs.empty() && style == Style{line.runs.back().style, line.runs.back().color} &&
                     line.runs.back().width + g.advance <= kMaxRunWidth && runCharacters < kMaxRunCharacters;
    if (!continues) {
      line.runs.push_back({"", style.font, style.color, x, 0});
      runCharacters = 0;
    }
    line.runs.back().text += g.utf8;
    line.runs.back().width += g.advance;
    ++runCharacters;
    line.width = x + g.advance;
  };
  // An empty line has no glyph to size it, so without this its height would be zero.
  if (range.begin == range.end) grow(range.emptyStyle);
  size_t drawnEnd = range.end;
  while (drawnEnd > range.begin && IsSpace(glyphs[drawnEnd - 1].codepoint)) --drawnEnd;
  float x = 0;
  for (size_t i = range.begin; i < range.end; ++i) {
    const Glyph& g = glyphs[i];
    grow(g.style);
    // Trailing spaces get regions, so they can be hit and selected, but are not drawn and do not
    // count in line.width. A centred line is therefore centred by what shows.
    characters.push_back({g.offset, g.length, lineIndex, {x, 0, g.advance, 0}});
    if (i < drawnEnd) draw(g, x);
    x += g.advance;
  }
  if (ellipsis) {
    grow(ellipsis->style);
    draw(*ellipsis, x);
  }
  line.height = lineHeight;  // scaled by the line spacing by the caller
  line.baseline = ascent;    // relative to the line's own top until placed
  return line;
}

// The lines of `text` as laid out: each kept line, cut short where the line
// limit asks for a "…".
void AddLines(const Text& text, const Shaped& shaped, std::vector<LineRange> ranges, bool boxed, float width,
              TextLayout& layout) {
  bool limited = text.maxLines > 0;
  bool dropped = limited && ranges.size() > size_t(text.maxLines);
  if (dropped) ranges.resize(size_t(text.maxLines));
  float top = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    LineRange range = ranges[i];
    // A line can be too wide without having been dropped, for instance with word wrap off. It is
    // then shortened as well, but only when a line limit is set.
    bool overflows = limited && boxed && DrawnWidth(shaped, range) > width + 0.01f;
    std::optional<EllipsisCut> cut;
    if ((dropped && i + 1 == ranges.size()) || overflows) {
      // Without a box there is no width to fit, so the cut merely removes spaces and opening marks
      // at the end before the ellipsis.
      cut = CutWithEllipsis(shaped, range, boxed ? width : std::numeric_limits<float>::infinity());
      range.end = cut->end;
    }
    TextLine line = BuildLine(shaped, range, cut ? &cut->ellipsis : nullptr, layout.characters, int(i));
    float box = line.height * text.lineSpacing;
    line.top = top;
    // The extra line spacing is split evenly above and below. For a height of 20, an ascent of 15
    // and a spacing of 1.5, the box is 30, 5 goes above and the baseline lies 20 below the top.
    line.baseline = top + (box - line.height) / 2 + line.baseline;
    line.height = box;
    top += box;
    layout.preferredWidth = std::max(layout.preferredWidth, line.width);
    layout.lines.push_back(std::move(line));
  }
  layout.preferredHeight = top;
}

// The layout of a text for its node's rectangle, and where it stands in it.
struct PlacedText {
  TextLayout layout;
  TextPlacement placement;
};

PlacedText PlaceInNode(const Text& text) {
  Rect box = text.node().localRect();
  PlacedText placed{LayoutText(text, box.width), {}};
  placed.placement = PlaceLayout(text, placed.layout, box);
  return placed;
}

}  // namespace

// The names are matched exactly, in lower case; anything else gives nullopt.
std::optional<Color> NamedColor(std::string_view name) {
  static const std::pair<std::string_view, const char*> names[] = {
      {"aqua", "#00FFFF"},   {"black", "#000000"},  {"blue", "#0000FF"},      {"brown", "#A52A2A"},
      {"cyan", "#00FFFF"},   {"darkblue", "#0000A0"}, {"fuchsia", "#FF00FF"}, {"green", "#008000"},
      {"grey", "#808080"},   {"gray", "#808080"},   {"lightblue", "#ADD8E6"}, {"lime", "#00FF00"},
      {"magenta", "#FF00FF"}, {"maroon", "#800000"}, {"navy", "#000080"},     {"olive", "#808000"},
      {"orange", "#FFA500"}, {"purple", "#800080"}, {"red", "#FF0000"},       {"silver", "#C0C0C0"},
      {"teal", "#008080"},   {"white", "#FFFFFF"},  {"yellow", "#FFFF00"}};
  for (auto& [n, hex] : names)
    if (n == name) {
      Color c;
      Color::FromHex(hex, c);
      return c;
    }
  return std::nullopt;
}

// std::clamp would hand NaN back unchanged, since comparisons with NaN are false.
float ClampFontSize(float size) { return std::isnan(size) ? kMinFontSize : std::clamp(size, kMinFontSize, kMaxFontSize); }

// A zero, negative or infinite width means no box: lines break only at newlines and are aligned
// within the widest one.
TextLayout LayoutText(const Text& text, float width) {
  Shaped shaped = Shape(text);
  MeasureGlyphs(shaped);
  bool boxed = width > 0 && std::isfinite(width);
  TextLayout layout;
  AddLines(text, shaped, BreakLines(shaped, text.wordWrap && boxed, width), boxed, width, layout);

  float alignWidth = boxed ? width : layout.preferredWidth;
  float factor = AlignmentFactor(text.alignment);
  for (auto& line : layout.lines) {
    // A line of 60 in a box of 100 starts at 20 when centred. One wider than the box gets a
    // negative left and sticks out on both sides.
    line.left = (alignWidth - line.width) * factor;
    for (auto& run : line.runs) run.x += line.left;
  }
  // Done last, because the regions need the final left, top and height of their line. Dropped
  // lines left no regions, so c.line is a valid index.
  for (auto& c : layout.characters) {
    const TextLine& line = layout.lines[c.line];
    c.rect.x += line.left;
    c.rect.y = line.top;
    c.rect.height = line.height;
  }
  return layout;
}

float PreferredHeight(const Text& text, float width) { return LayoutText(text, width).preferredHeight; }

// Width 0 stands for no box, so nothing wraps and the widest line counts.
float PreferredWidth(const Text& text) { return LayoutText(text, 0).preferredWidth; }

// A layout kept with its Text, and what it was made from: the Text's fields
// that LayoutText reads, and the width.
struct TextLayoutCache {
  bool made = false;
  std::string text;
  float fontSize = 0, lineSpacing = 0, width = 0;
  bool bold = false, italic = false, wordWrap = false, richText = false;
  TextAnchor alignment{};
  int maxLines = 0;
  TextLayout layout;

  // NaN differs from itself, so a plain comparison would make a cache with a NaN field miss on
  // each call.
  static bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

  // Must cover each Text field that LayoutText reads, and Keep must store the same ones. A field
  // left out of either would return outdated layouts or never match.
  bool Holds(const Text& t, float w) const {
    return made && Same(width, w) && Same(fontSize, t.fontSize) && Same(lineSpacing, t.lineSpacing) &&
           bold == t.bold && italic == t.italic && wordWrap == t.wordWrap && richText == t.richText &&
           alignment == t.alignment && maxLines == t.maxLines && text == t.text;
  }
  void Keep(const Text& t, float w) {
    made = true;
    text = t.text;
    fontSize = t.fontSize;
    lineSpacing = t.lineSpacing;
    width = w;
    bold = t.bold;
    italic = t.italic;
    wordWrap = t.wordWrap;
    richText = t.richText;
    alignment = t.alignment;
    maxLines = t.maxLines;
  }
};

// The reference points into the cache; a later call with a changed text or another width
// overwrites the layout behind it.
const TextLayout& CachedLayout(const Text& text, float width) {
  auto& cache = text.layoutCache_;
  if (!cache) cache = std::make_shared<TextLayoutCache>();
  if (!cache->Holds(text, width)) {
    cache->layout = LayoutText(text, width);
    cache->Keep(text, width);
  }
  return cache->layout;
}

std::string VisibleText(const Text& text) {
  if (!text.richText) return text.text;
  std::string out;
  size_t at = 0;
  // Removes only matched tags, the same ones Shape skips, so unmatched tags stay visible here as
  // they do on screen.
  for (const Tag& tag : FindTags(text.text)) {
    out.append(text.text, at, tag.begin - at);
    at = tag.end;
  }
  out.append(text.text, at);
  return out;
}

// Gives a rectangle of zero width in layout coordinates. `width` should be the one the layout was
// made with, as it places the caret in an empty text.
Rect CaretRect(const Text& text, const TextLayout& layout, float width, size_t offset) {
  if (layout.lines.empty()) {
    float left = width > 0 && std::isfinite(width) ? width * AlignmentFactor(text.alignment) : 0;
    return {left, 0, 0, FontMetrics::the().LineHeight(ClampFontSize(text.fontSize)) * text.lineSpacing};
  }
  // The caret follows the last character before it, unless line breaks come
  // between them: each starts the next line.
  const CharacterRegion* before = nullptr;
  for (const CharacterRegion& c : layout.characters)
    if (c.sourceOffset < offset) before = &c;
  size_t from = before ? before->sourceOffset + before->sourceLength : 0;
  // Lifts an offset inside a character to that character's end and limits one past the text.
  offset = std::clamp(offset, from, text.text.size());
  auto breaks = std::count(text.text.begin() + from, text.text.begin() + offset, '\n');
  if (before && breaks == 0) return {before->rect.xMax(), before->rect.y, 0, before->rect.height};
  // Lines dropped by the line limit cannot hold the caret, so it stays on the last line kept.
  size_t index = std::min(size_t((before ? before->line : 0) + breaks), layout.lines.size() - 1);
  const TextLine& line = layout.lines[index];
  return {line.left, line.top, 0, line.height};
}

int CharacterAt(const TextLayout& layout, Vec2 point) {
  for (size_t i = 0; i < layout.characters.size(); ++i) {
    const Rect& r = layout.characters[i].rect;
    // The right and bottom edges are excluded, so a point on a shared edge hits one character and
    // not both.
    if (point.x >= r.x && point.x < r.xMax() && point.y >= r.y && point.y < r.yMax()) return int(i);
  }
  return -1;
}

std::vector<Rect> RangeRects(const TextLayout& layout, size_t begin, size_t end) {
  std::vector<Rect> rects;
  int line = -1;
  for (const CharacterRegion& c : layout.characters) {
    // A character belongs to the range as soon as one of its bytes does. Tags have no region and
    // add nothing.
    if (c.sourceOffset + c.sourceLength <= begin || c.sourceOffset >= end) continue;
    // Regions come in line order, so a new line number starts a new rectangle and later characters
    // of that line only widen the last one.
    if (c.line != line) {
      rects.push_back(c.rect);
      line = c.line;
      continue;
    }
    Rect& r = rects.back();
    float right = std::max(r.xMax(), c.rect.xMax());
    r.x = std::min(r.x, c.rect.x);
    r.width = right - r.x;
  }
  return rects;
}

float ContentTop(const Rect& box, float height, TextAnchor anchor) {
  // Local y grows upwards, so the text's top is measured down from yMax. With a factor of 0.5, a
  // box 100 high and text 40 high, it lies 30 below; text taller than the box starts above it.
  return box.yMax() - (box.height - height) * VerticalFactor(anchor);
}

TextPlacement PlaceLayout(const Text& text, const TextLayout& layout, const Rect& box) {
  return {box, ContentTop(box, layout.preferredHeight, text.alignment)};
}

std::optional<CharacterRegion> CharacterAtLocalPoint(const Text& text, Vec2 localPoint) {
  PlacedText placed = PlaceInNode(text);
  // The point goes into layout space for the test, and the region found is brought back to node
  // space below.
  int index = CharacterAt(placed.layout, placed.placement.ToLayout(localPoint));
  if (index < 0) return std::nullopt;
  CharacterRegion hit = placed.layout.characters[size_t(index)];
  hit.rect = placed.placement.ToLocal(hit.rect);
  return hit;
}

std::optional<CharacterRegion> CharacterAtCanvasPoint(const Text& text, Vec2 canvasPoint) {
  const Node& node = text.node();
  auto hit = CharacterAtLocalPoint(text, node.worldTransform().Inverse().Apply(canvasPoint));
  if (hit) hit->rect = node.worldTransform().ApplyBounds(hit->rect);
  return hit;
}

std::vector<Rect> RangeRectsInNode(const Text& text, size_t begin, size_t end) {
  PlacedText placed = PlaceInNode(text);
  std::vector<Rect> rects = RangeRects(placed.layout, begin, end);
  for (Rect& r : rects) r = placed.placement.ToLocal(r);
  return rects;
}

std::vector<Rect> RangeRectsOnCanvas(const Text& text, size_t begin, size_t end) {
  std::vector<Rect> rects = RangeRectsInNode(text, begin, end);
  for (Rect& r : rects) r = text.node().worldTransform().ApplyBounds(r);
  return rects;
}

// Turns a byte range of VisibleText into one of the source. In "a<b>bc</b>d" the visible range
// 1..3 is "bc"; the opening tag moves it to 4..6, and the closing tag at visible position 3
// changes nothing.
std::pair<size_t, size_t> SourceRange(const Text& text, size_t visibleBegin, size_t visibleEnd) {
  if (!text.richText) return {visibleBegin, visibleEnd};
  size_t begin = visibleBegin, end = visibleEnd;
  size_t tagBytes = 0;  // bytes of the tags before the one looked at
  for (const Tag& tag : FindTags(text.text)) {
    size_t visibleAt = tag.begin - tagBytes;  // where the tag stands in the visible text
    size_t length = tag.end - tag.begin;
    // A tag right at the start is stepped over, while one right at the end is left out, so the
    // range hugs the characters and not the tags around them.
    if (visibleAt <= visibleBegin) begin += length;
    if (visibleAt < visibleEnd) end += length;
    tagBytes += length;
  }
  // For an empty range at a tag only the begin has moved; taking the larger value keeps the range
  // empty instead of reversed.
  return {begin, std::max(begin, end)};
}

}  // namespace engine
