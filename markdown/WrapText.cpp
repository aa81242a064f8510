/*
 * Turns article markup into text broken to the node's width and maps taps back to links.
 * UpdateText resolves anchors into coloured words with byte ranges; Rewrap then measures that
 * markup unwrapped, splits it into pieces and records each break as an edit. The edits build the
 * shown text and are kept, because hit tests answer in shown bytes while link ranges count markup
 * bytes. The shown text, the edits and the wrapped width are therefore set together in Rewrap.
 */
#include "markdown/WrapText.h"

#include "markdown/NodeSize.h"
#include "platform/browser.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui/text_layout.h"
#include "platform/log.h"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>

namespace Tessera::Markdown {
namespace {

// Absorbs rounding in the summed advances, so a line that just fills the width is not broken.
constexpr float kWidthTolerance = 0.01f;
constexpr std::string_view kLinkColorTag = "<color=#00FF00>";
constexpr std::string_view kColorEnd = "</color>";

// Letters, digits and the marks that stay with them in a word.
constexpr std::u32string_view kLatin =
    U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<>=/().,";
// Marks that may not begin a line.
constexpr std::u32string_view kMayNotStart =
    U",)]｝、。）〕〉》」』】〙〗〟’”｠»ァィゥェォッャュョヮヵヶっぁぃぅぇぉっゃゅょゎ‐゠–〜ー?!！？‼⁇⁈⁉・:;。.";
// Marks that may not end a line.
constexpr std::u32string_view kMayNotEnd = U"(（[｛〔〈《「『【〘〖〝‘“｟«";

bool IsLatin(char32_t c) { return kLatin.find(c) != std::u32string_view::npos; }
bool MayStartLine(char32_t c) { return kMayNotStart.find(c) == std::u32string_view::npos; }
bool MayEndLine(char32_t c) { return kMayNotEnd.find(c) == std::u32string_view::npos; }

char32_t DecodeAt(std::string_view text, std::size_t offset, std::size_t length) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  if (length == 1) return byte(0) < 0x80 ? byte(0) : U'\uFFFD';
  // The mask keeps the payload bits of the lead byte. For あ (E3 81 82, length 3) it is 0x0F,
  // giving 3, then 0xC1, then 0x3042.
  char32_t c = byte(0) & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

// Sets `length` only when it returns true: 1 for the ASCII spaces, 3 for the ideographic space,
// which takes three bytes in UTF-8.
bool IsWhiteSpace(std::string_view text, std::size_t at, std::size_t& length) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
    length = 1;
    return true;
  }
  if (text.substr(at, 3) == "\u3000") {
    length = 3;
    return true;
  }
  return false;
}

std::string_view Trimmed(std::string_view text) {
  std::size_t length = 0;
  while (!text.empty() && IsWhiteSpace(text, 0, length)) text.remove_prefix(length);
  while (!text.empty()) {
    if (IsWhiteSpace(text, text.size() - 1, length)) {
      text.remove_suffix(1);
    } else if (text.size() >= 3 && IsWhiteSpace(text, text.size() - 3, length) && length == 3) {
      text.remove_suffix(3);
    } else {
      break;
    }
  }
  return text;
}

// The anchor pattern the parser writes, whose words may also hold <b> and <i>.
const re2::RE2& LinkPattern() {
  // Compiled once, on first use. An anchor whose words hold some other tag does not match and
  // stays in the markup as written.
  static const re2::RE2 pattern(
      R"re(<a\s+[^>]*href\s*=\s*["'](?P<href>[^"']*)["'][^>]*>(?P<text>(?:[^<]|</?[bi]>)*)</a>)re");
  return pattern;
}

// Every visible character of `markup` on one unwrapped line per explicit
// line break, measured as `style` draws it.
std::vector<std::vector<MeasuredCharacter>> MeasureLines(const std::string& markup, const engine::Text& style) {
  engine::Text probe;
  CopyTextStyle(style, probe);
  probe.text = markup;
  // With wrapping off, a line ends only at a break already in the markup, and the offsets stay
  // those of the markup, tags included.
  probe.wordWrap = false;
  const engine::TextLayout layout = engine::LayoutText(probe, 0);
  std::vector<std::vector<MeasuredCharacter>> lines(layout.lines.size());
  for (const auto& c : layout.characters) {
    lines[static_cast<std::size_t>(c.line)].push_back(
        {c.sourceOffset, c.sourceLength, DecodeAt(markup, c.sourceOffset, c.sourceLength), c.rect.width});
  }
  return lines;
}

// Breaks one line of characters into lines no wider than `width`.
void WrapLine(const std::vector<MeasuredCharacter>& line, float width, std::vector<WrapEdit>& edits) {
  float lineWidth = 0;
  std::size_t first = 0;
  for (std::size_t length : PieceLengths(line)) {
    std::size_t begin = first;
    const std::size_t end = first + length;
    first = end;
    float pieceWidth = 0;
    for (std::size_t i = begin; i < end; ++i) pieceWidth += line[i].width;
    // A space leads the piece after it. At width 50 with advances of 10, "aaa bbb" has pieces of
    // 30 and 40; the second does not fit, so the edit is {3, true} and the new line starts with
    // 30. The check for a non-empty line keeps a break from producing a blank one.
    if (lineWidth > 0 && lineWidth + pieceWidth > width + kWidthTolerance) {
      // A new line does not start with the space that separated the words.
      const bool space = line[begin].codepoint == U' ' || line[begin].codepoint == U'\t';
      edits.push_back({line[begin].offset, space});
      if (space) pieceWidth -= line[begin++].width;
      lineWidth = 0;
    }
    if (pieceWidth <= width + kWidthTolerance) {
      lineWidth += pieceWidth;
      continue;
    }
    // A word wider than the line is broken between its characters.
    for (std::size_t i = begin; i < end; ++i) {
      // Each line takes at least one character, even one wider than the line. At width 25, five
      // characters of 10 break before the third and the fifth. The rules on marks at line ends do
      // not apply to these breaks.
      if (lineWidth > 0 && lineWidth + line[i].width > width + kWidthTolerance) {
        edits.push_back({line[i].offset, false});
        lineWidth = 0;
      }
      lineWidth += line[i].width;
    }
  }
}

}  // namespace

void CopyTextStyle(const engine::Text& from, engine::Text& to) {
  to.fontSize = from.fontSize;
  to.bold = from.bold;
  to.italic = from.italic;
  to.lineSpacing = from.lineSpacing;
  to.richText = from.richText;
}

LinkedText ResolveAnchors(std::string_view text) {
  LinkedText out;
  const re2::RE2& pattern = LinkPattern();
  re2::StringPiece groups[3];
  std::size_t at = 0;
  while (at < text.size() &&
         pattern.Match(re2::StringPiece(text.data(), text.size()), at, text.size(), re2::RE2::UNANCHORED, groups, 3)) {
    const std::size_t matchBegin = static_cast<std::size_t>(groups[0].data() - text.data());
    out.markup.append(text.substr(at, matchBegin - at));
    const std::string_view words = Trimmed(std::string_view(groups[2].data(), groups[2].size()));
    if (!words.empty()) {
      out.markup += kLinkColorTag;
      // Taken after the colour tag, so the range covers the words alone. For a two-byte text
      // before the anchor and the word "b", the 15-byte tag puts the range at 17 to 18.
      const std::size_t begin = out.markup.size();
      out.markup += words;
      out.links.push_back({std::string(groups[1].data(), groups[1].size()), begin, out.markup.size()});
      out.markup += kColorEnd;
    }
    at = matchBegin + groups[0].size();
  }
  out.markup.append(text.substr(std::min(at, text.size())));
  return out;
}

// A piece ends after a character when a line may break behind it: before a
// character that may start a line and is no letter, behind one that may end
// a line; or, behind a mark that may not end a line, after the character that
// follows it. Neither may leave a mark that may not end a line at a line's
// end, or put one that may not start a line at a line's start.
std::vector<std::size_t> PieceLengths(const std::vector<MeasuredCharacter>& characters) {
  std::vector<std::size_t> lengths;
  std::size_t length = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    ++length;
    const char32_t current = characters[i].codepoint;
    const bool last = i + 1 == characters.size();
    bool ends = last;
    if (!last) {
      const char32_t next = characters[i + 1].codepoint;
      const char32_t previous = i > 0 ? characters[i - 1].codepoint : U'\0';
      const bool breakable = MayEndLine(current) && MayStartLine(next);
      const bool beforeWord = !IsLatin(next);
      const bool afterOpening = !IsLatin(current) && i > 0 && !MayEndLine(previous);
      // A Latin word stays with the character before it: "日本abc語" gives 1, 4, 1. After an opening
      // mark and one more character it may split off: "「あabc" gives 2, 3. Closing marks stay
      // attached: "「あ」い" gives 3, 1.
      ends = breakable && (beforeWord || afterOpening);
    }
    if (ends) {
      lengths.push_back(length);
      length = 0;
    }
  }
  return lengths;
}

Wrapped WrapMarkup(const std::string& markup, float width, const engine::Text& style) {
  Wrapped out;
  // Written as a negation so that NaN is caught too; such a width leaves the text unwrapped and
  // without edits.
  if (!(width > 0) || !std::isfinite(width)) {
    out.text = markup;
    return out;
  }
  for (const auto& line : MeasureLines(markup, style)) WrapLine(line, width, out.edits);
  std::size_t at = 0;
  out.text.reserve(markup.size() + out.edits.size());
  for (const WrapEdit& edit : out.edits) {
    // Relies on edits in ascending offset order; otherwise the unsigned difference would wrap
    // around. A newline that replaces a space keeps the length, while any other adds one byte.
    out.text.append(markup, at, edit.offset - at);
    out.text += '\n';
    at = edit.offset + (edit.removesSpace ? 1 : 0);
  }
  out.text.append(markup, at);
  return out;
}

void WrapText::Awake() {
  _text = node().GetComponent<engine::Text>();
  if (!_text) {
    engine::log::Error("\"{}\" has no Text to wrap", node().Path());
    return;
  }
  _text->wordWrap = false;
  _text->richText = true;
}

// Does not wrap again itself: a new size or spacing reaches the line breaks at the next Rewrap, so
// set the styles before UpdateText.
void WrapText::SetFontStyles(float size, engine::Color color, float lineSpacing) {
  _baseSize = size;
  if (!_text) return;
  _text->color = color;
  if (size > 0) _text->fontSize = size;
  if (lineSpacing > 0 && lineSpacing != _text->lineSpacing) _text->lineSpacing = lineSpacing;
}

void WrapText::SetFontScale(float scale) {
  if (!_text) return;
  // With base size 14, a scale of 1.3 gives 18. A scale of 1.05 gives 14 again, which skips the
  // costly rewrap when 14 is already shown.
  const float size = std::trunc(_baseSize * scale);
  if (size <= 0 || size == _text->fontSize) return;
  _text->fontSize = size;
  engine::log::Debug("font size : {}", size);
  Rewrap();
}

void WrapText::UpdateText(std::string_view text) {
  _linked = ResolveAnchors(text);
  Rewrap();
}

void WrapText::Update(float) {
  if (_text && Width() != _wrappedWidth) Rewrap();
}

void WrapText::Rewrap() {
  if (!_text) return;
  // Starts from the resolved markup, not the shown text, so breaks from an earlier width never
  // pile up.
  Wrapped wrapped = WrapMarkup(_linked.markup, Width(), *_text);
  _text->text = std::move(wrapped.text);
  _edits = std::move(wrapped.edits);
  _wrappedWidth = Width();
  _text->raycastTarget = !_linked.links.empty();
  // Measured last, because the height depends on the text just set.
  SetNodeHeight(node(), engine::PreferredHeight(*_text, _wrappedWidth));
}

float WrapText::Width() const { return NodeWidth(node()); }

float WrapText::Height() const { return NodeHeight(node()); }

void WrapText::SetWidth(float width) { SetNodeWidth(node(), width); }

std::optional<std::size_t> WrapText::ShownOffsetAt(engine::Vec2 canvasPoint) const {
  if (!_text) return std::nullopt;
  node().RefreshLayout();
  const auto hit = engine::CharacterAtCanvasPoint(*_text, canvasPoint);
  if (!hit) return std::nullopt;
  return hit->sourceOffset;
}

std::size_t WrapText::MarkupOffset(std::size_t shownOffset) const {
  std::size_t inserted = 0;
  for (const WrapEdit& edit : _edits) {
    const std::size_t shownAt = edit.offset + inserted;
    // Each inserted newline shifts later bytes by one. With "abcdef" shown as "abc\ndef", shown
    // byte 4 maps to 3, the "d"; the newline itself, byte 3, also maps to 3. Replaced spaces shift
    // nothing.
    if (shownOffset <= shownAt) return shownOffset - inserted;
    if (!edit.removesSpace) ++inserted;
  }
  return shownOffset - inserted;
}

std::optional<std::string> WrapText::LinkAt(engine::Vec2 canvasPoint) const {
  const auto shown = ShownOffsetAt(canvasPoint);
  if (!shown) return std::nullopt;
  const std::size_t offset = MarkupOffset(*shown);
  for (const Link& link : _linked.links)
    if (offset >= link.begin && offset < link.end) return link.href;
  return std::nullopt;
}

// Failures only reach the log; the caller is not told.
void OpenLink(const std::string& href) {
  engine::log::Info(href);
  if (!engine::Browser::installed()) {
    engine::log::Warning("ブラウザがないためリンクを開けません : {}", href);
    return;
  }
  if (!engine::Browser::the().Open(href)) engine::log::Warning("リンクを開けませんでした : {}", href);
}

// No scene fields: the text component is looked up in Awake.
ENGINE_REGISTER_COMPONENT(WrapText, "Markdown.WrapText", );

}  // namespace Tessera::Markdown
