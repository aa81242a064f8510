/*
 * Parsed elements become a flat list of node specs with final texts and sizes. PlanArticle chooses
 * text and size for each element; AddTextNodes then clamps the size tags and has a Cutter split
 * the result into pieces, one node per piece. Pictures and thematic breaks skip that path and give
 * one node each. Nothing is kept between calls except one compiled pattern.
 */
#include "markdown/ArticlePlan.h"

#include "markdown/Image.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Tessera::Markdown {
namespace {

constexpr float kSmallestSize = 8;
constexpr float kLargestSizeFactor = 4;
constexpr std::string_view kIdeographicSpace = "\u3000";
constexpr std::string_view kBullet = "・";

float ClampSize(float size, float fontSize) {
  // The upper bound is raised to the lower one because std::clamp needs them in order: at font
  // size 1 the factor gives 4, below 8, and the result is 8.
  return std::clamp(size, kSmallestSize, std::max(kSmallestSize, kLargestSizeFactor * fontSize));
}

// In UTF-8 the bytes after a character's first have the form 10xxxxxx, so counting the other bytes
// counts characters.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// The text nodes of one element's text: one per piece, the spacer after the last.
void AddTextNodes(std::vector<NodeSpec>& plan, NodeSpec::Kind kind, const std::string& text, float size,
                  float spacerAfter, float fontSize) {
  // Sizes are clamped before the cut, since the cutter copies open tags into the following piece.
  // Empty text still yields one piece, so an empty paragraph keeps its node and spacer.
  std::vector<std::string> pieces = SplitLongText(ClampSizeTags(text, kSmallestSize, kLargestSizeFactor * fontSize));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    plan.push_back({.kind = kind,
                    .text = std::move(pieces[i]),
                    .fontSize = size,
                    .spacerAfter = i + 1 == pieces.size() ? spacerAfter : 0});
  }
}

// ---- cutting long texts

// A tag that takes effect in the view's text (<b>, <i>, <color=…>, <size=…>
// and their ends), by its name.
enum class StyleTag { None, Bold, Italic, Color, Size };

// `body` is what stands between the brackets. An opening color or size tag must have a value and a
// closing one must not: "color=#FF0000" and "/color" count, "color" and "/color=x" do not. Names
// are case-sensitive.
StyleTag StyleTagOf(std::string_view body, bool& closing) {
  closing = !body.empty() && body.front() == '/';
  if (closing) body.remove_prefix(1);
  const std::string_view name = body.substr(0, body.find('='));
  const bool hasValue = name.size() != body.size();
  if (name == "b" && !hasValue) return StyleTag::Bold;
  if (name == "i" && !hasValue) return StyleTag::Italic;
  if (name == "color" && hasValue != closing) return StyleTag::Color;
  if (name == "size" && hasValue != closing) return StyleTag::Size;
  return StyleTag::None;
}

std::string_view ClosingTag(StyleTag tag) {
  switch (tag) {
    case StyleTag::Bold: return "</b>";
    case StyleTag::Italic: return "</i>";
    case StyleTag::Color: return "</color>";
    case StyleTag::Size: return "</size>";
    case StyleTag::None: break;
  }
  return "";
}

struct OpenTag {
  StyleTag tag;
  std::string text;  // as written, "<color=#FF0000>"
};

// A place where the text may be cut, with the tags open there.
struct Cut {
  std::size_t at = 0;
  std::size_t characters = 0;  // since the start of the piece
  std::vector<OpenTag> open;
};

// Walks the text unit by unit. The current piece runs from `_start` to the reading position,
// `_characters` is its count, `_prefix` holds the tags to reopen before it, and `_open` is the tag
// stack at the reading position. Run consumes `_pieces`, so a Cutter serves for one run.
class Cutter {
 public:
  Cutter(std::string_view text, std::size_t maxCharacters) : _text(text), _max(maxCharacters) {}

  std::vector<std::string> Run() {
    std::size_t at = 0;
    while (at < _text.size()) {
      const std::size_t length = UnitLength(at);
      const std::size_t characters = CharactersIn(at, length);
      // The check comes before Apply, so a cut here sees the tags open before this unit. A unit
      // longer than the limit is taken whole when the piece is still empty; without `_characters >
      // 0` it would first produce an empty piece.
      if (_characters > 0 && _characters + characters > _max) CutPiece(at);
      Apply(at, length);
      at += length;
      _characters += characters;
      // The tag stack is copied with the place, because tags may open or close between here and
      // the moment the cut is made.
      if (EndsWord(at)) _preferred = Cut{at, _characters, _open};
    }
    _pieces.push_back(_prefix + std::string(_text.substr(_start)));
    return std::move(_pieces);
  }

 private:
  // One character, one tag, or a whole anchor.
  std::size_t UnitLength(std::size_t at) const {
    if (_text[at] == '<') {
      // Meeting another '<' before any '>' means this one is plain text and counts as a single
      // character.
      const std::size_t close = _text.find_first_of("<>", at + 1);
      if (close != std::string_view::npos && _text[close] == '>') {
        const std::string_view body = _text.substr(at + 1, close - at - 1);
        // White space must follow the 'a', so "<abc>" is no anchor. An anchor runs through its
        // "</a>", 4 bytes long, and is one unit, which keeps a link in one node; without an end
        // its '<' is an ordinary character.
        if (body.size() > 1 && body[0] == 'a' && (body[1] == ' ' || body[1] == '\t' || body[1] == '\n')) {
          const std::size_t end = _text.find("</a>", close);
          if (end != std::string_view::npos) return end + 4 - at;
        }
        bool closing = false;
        if (StyleTagOf(body, closing) != StyleTag::None) return close + 1 - at;
      }
    }
    std::size_t length = 1;
    while (at + length < _text.size() && IsContinuationByte(_text[at + length])) ++length;
    return length;
  }

  // Style tags count as 0 characters, while an anchor counts in full, markup included: "<b>" is 0
  // and "<a href=x>y</a>" is 15.
  std::size_t CharactersIn(std::size_t at, std::size_t length) const {
    if (_text[at] == '<' && length > 1 && _text[at + length - 1] == '>') {
      bool closing = false;
      if (StyleTagOf(_text.substr(at + 1, length - 2), closing) != StyleTag::None) return 0;
    }
    return static_cast<std::size_t>(std::count_if(_text.begin() + static_cast<std::ptrdiff_t>(at),
                                                   _text.begin() + static_cast<std::ptrdiff_t>(at + length),
                                                   [](char c) { return !IsContinuationByte(c); }));
  }

  // Keeps the stack of open style tags.
  void Apply(std::size_t at, std::size_t length) {
    // A lone '<' returns here because its last byte is not '>', so `length - 2` below cannot wrap
    // around.
    if (_text[at] != '<' || _text[at + length - 1] != '>') return;
    bool closing = false;
    const StyleTag tag = StyleTagOf(_text.substr(at + 1, length - 2), closing);
    if (tag == StyleTag::None) return;
    // A closing tag takes effect only when it matches the innermost open one, so "</b>" after
    // "<b><i>" leaves both open.
    if (!closing) _open.push_back({tag, std::string(_text.substr(at, length))});
    else if (!_open.empty() && _open.back().tag == tag) _open.pop_back();
  }

  // After a line break, a space or a Japanese stop a piece ends well.
  bool EndsWord(std::size_t at) const {
    const std::string_view before = _text.substr(0, at);
    return before.ends_with('\n') || before.ends_with(' ') || before.ends_with("。") || before.ends_with("、");
  }

  // Ends the piece at the last good place in its second half, else at `at`.
  void CutPiece(std::size_t at) {
    Cut cut{at, _characters, _open};
    // The place must lie past half the limit, or pieces could become very short. With a limit of
    // 4, "ab cdef" overflows at 'd'; the place after the space has 3 characters, 3 × 2 > 4, so the
    // pieces are "ab " and "cdef".
    if (_preferred && _preferred->at > _start && _preferred->characters * 2 > _max) cut = *_preferred;
    std::string piece = _prefix + std::string(_text.substr(_start, cut.at - _start));
    _prefix.clear();
    // Innermost first: with "<b><i>" open the piece ends in "</i></b>", and the next begins with
    // "<b><i>". The old prefix is cleared only after the piece has used it.
    for (auto tag = cut.open.rbegin(); tag != cut.open.rend(); ++tag) piece += ClosingTag(tag->tag);
    for (const OpenTag& tag : cut.open) _prefix += tag.text;
    _pieces.push_back(std::move(piece));
    _start = cut.at;
    // Characters between the cut and the reading position were already counted and now belong to
    // the new piece, so only those before the cut are subtracted.
    _characters -= cut.characters;
    // Its character count is relative to the old start and would be wrong for the new piece.
    _preferred.reset();
  }

  std::string_view _text;
  std::size_t _max;
  std::size_t _start = 0;
  std::size_t _characters = 0;
  std::string _prefix;
  std::vector<OpenTag> _open;
  std::optional<Cut> _preferred;
  std::vector<std::string> _pieces;
};

}  // namespace

float HeadingSize(float fontSize, int level) {
  level = std::clamp(level, 1, 6);
  // The factor is (11 − level) / 5, so level 1 doubles the size. At size 14, level 2 gives 14 × 9
  // / 5 = 25.2, rounded to 25.
  return static_cast<float>(std::nearbyint(double(fontSize) * (11 - level) / 5));
}

std::string ListItemText(const Parser::Element& item) {
  std::string text;
  // Level 1 has no indentation and level 3 has two wide spaces; level 12 counts as 10 and has
  // nine.
  const int indent = std::clamp(item.Level, 1, kIndentLevels) - 1;
  for (int i = 0; i < indent; ++i) text += kIdeographicSpace;
  if (item.ListType == 1) text += fmt::format("{}. ", item.Count);
  else text += kBullet;
  text += item.Content.value_or("");
  return text;
}

bool ReadSizeTag(std::string_view content, float fontSize, SizedText& out) {
  // The pattern itself does not ask for the bracket, so this test does; it also spares most texts
  // the regular expression.
  if (content.find("[size=") == std::string_view::npos) return false;
  // In "[size=20]Hi[/size]" the digits are "20", the non-digit is ']', and the text "Hi" ends
  // where one character and a '/' follow, here "[/".
  static const re2::RE2 pattern(R"re(size=(?P<size>[0-9]+?)[^0-9](?P<text>.+?)./)re");
  re2::StringPiece digits, text;
  if (!re2::RE2::PartialMatch(re2::StringPiece(content.data(), content.size()), pattern, &digits, &text)) return false;
  // Any size beyond six digits is clamped anyway.
  float size = 0;
  // At most seven digits are read, and longer numbers become 1e7, so no digit string can overflow
  // the float.
  std::from_chars(digits.data(), digits.data() + std::min<std::size_t>(digits.size(), 7), size);
  if (digits.size() > 7) size = 1e7f;
  // At font size 14 the range is 8 to 56, so a written 100 becomes 56.
  out = {ClampSize(size, fontSize), std::string(text.data(), text.size())};
  return true;
}

std::string ClampSizeTags(std::string_view text, float minimum, float maximum) {
  constexpr std::string_view kOpening = "<size=";
  std::string out;
  std::size_t at = 0;
  for (std::size_t tag = text.find(kOpening); tag != std::string_view::npos; tag = text.find(kOpening, at)) {
    const std::size_t valueBegin = tag + kOpening.size();
    const std::size_t close = text.find_first_of("<>", valueBegin);
    if (close == std::string_view::npos || text[close] != '>') break;
    const std::string_view value = Unquoted(text.substr(valueBegin, close - valueBegin));
    float size = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
    out.append(text.substr(at, valueBegin - at));
    // The whole value must be a positive finite number. With a maximum of 56, 99 is lowered to 56
    // and loses any quotes around it, whereas "50%" is copied as written because parsing stops at
    // the '%'.
    if (error == std::errc{} && end == value.data() + value.size() && size > 0 && std::isfinite(size)) {
      out += fmt::format("{}", std::clamp(size, minimum, std::max(minimum, maximum)));
    } else {
      out.append(text.substr(valueBegin, close - valueBegin));
    }
    // The '>' itself is not copied yet; it goes out with the next stretch of text or with the
    // final append.
    at = close;
  }
  out.append(text.substr(at));
  return out;
}

std::vector<std::string> SplitLongText(std::string_view text, std::size_t maxCharacters) {
  // A limit of 0 is treated as 1.
  return Cutter(text, std::max<std::size_t>(maxCharacters, 1)).Run();
}

std::string PicturePath(std::string_view written, std::string_view directory) {
  std::string path(written);
  if (!AddressScheme(path).empty()) return path;
  constexpr std::string_view kImages = "images/";
  // The search resumes after the inserted directory. With "news/images/" as directory it would
  // otherwise find "images/" inside its own replacement and never finish.
  for (std::size_t at = path.find(kImages); at != std::string::npos; at = path.find(kImages, at + directory.size()))
    path.replace(at, kImages.size(), directory);
  return path;
}

std::vector<NodeSpec> PlanArticle(const std::vector<Parser::Element>& elements, const TextStyle& style,
                                  std::string_view directory) {
  std::vector<NodeSpec> plan;
  plan.reserve(elements.size() * 2);
  const float paragraphSpacer = style.fontSize * style.lineSpacing;
  for (const Parser::Element& element : elements) {
    const std::string content = element.Content.value_or("");
    switch (element.Type) {
      case Parser::ElementType::Paragraph: {
        SizedText sized;
        // A matched size tag replaces the whole paragraph by the tag's text and size; the spacer
        // still follows the article's font size, not the tag's.
        if (ReadSizeTag(content, style.fontSize, sized)) {
          AddTextNodes(plan, NodeSpec::Kind::Paragraph, sized.text, sized.size, paragraphSpacer, style.fontSize);
        } else {
          AddTextNodes(plan, NodeSpec::Kind::Paragraph, content, style.fontSize, paragraphSpacer, style.fontSize);
        }
        break;
      }
      case Parser::ElementType::Heading:
        // Headings and list items get no spacer; in this plan only paragraphs have one.
        AddTextNodes(plan, NodeSpec::Kind::Heading, content, HeadingSize(style.fontSize, element.Level), 0,
                     style.fontSize);
        break;
      case Parser::ElementType::ListItem:
        AddTextNodes(plan, NodeSpec::Kind::ListItem, ListItemText(element), style.fontSize, 0, style.fontSize);
        break;
      case Parser::ElementType::ThematicBreak:
        plan.push_back({.kind = NodeSpec::Kind::ThematicBreak});
        break;
      // An absent link becomes an empty string, which the picture's click handler takes as nothing
      // to open.
      case Parser::ElementType::Image:
        plan.push_back({.kind = NodeSpec::Kind::Image,
                        .text = PicturePath(content, directory),
                        .linkUrl = element.LinkUrl.value_or("")});
        break;
    }
  }
  return plan;
}

}  // namespace Tessera::Markdown
