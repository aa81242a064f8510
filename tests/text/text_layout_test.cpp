// The layout on predictable metrics: every ASCII character is half the size
// wide, every other character the full size; bold adds a quarter.
#include "platform/engine/ui/text_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace engine {
namespace {

class GridMetrics : public FontMetrics {
 public:
  // How often a text was measured: once for every glyph a layout holds.
  mutable int advances = 0;

  float LineHeight(float size) const override { return size * 1.25f; }
  float Ascent(float size) const override { return size; }
  float Advance(std::string_view utf8, const FontStyle& style) const override {
    ++advances;
    float total = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
      unsigned char c = utf8[i];
      if ((c & 0xC0) == 0x80) continue;  // continuation byte
      total += c < 0x80 ? style.size / 2 : style.size;
    }
    return style.bold ? total * 1.25f : total;
  }
};

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { FontMetrics::install(std::make_unique<GridMetrics>()); }
  void TearDown() override { FontMetrics::uninstall(); }

  static std::unique_ptr<Text> MakeText(std::string s, float size = 20, float lineSpacing = 1, bool wrap = true) {
    auto t = std::make_unique<Text>();
    t->text = std::move(s);
    t->fontSize = size;
    t->lineSpacing = lineSpacing;
    t->wordWrap = wrap;
    return t;
  }

  static std::vector<std::string> LineTexts(const TextLayout& layout) {
    std::vector<std::string> out;
    for (auto& line : layout.lines) {
      std::string s;
      for (auto& run : line.runs) s += run.text;
      out.push_back(s);
    }
    return out;
  }
};

// Size 20: ASCII 10 wide, CJK 20 wide, line height 25.
TEST_F(TextLayoutTest, LinesAndHeightFollowWrappingAndSpacing) {
  struct Case {
    const char* text;
    float width;
    float spacing;
    bool wrap;
    std::vector<std::string> lines;
    float height;
  };
  const Case cases[] = {
      {"aaaa bbbb cccc", 100, 1, true, {"aaaa bbbb", "cccc"}, 50},
      {"aaaa bbbb cccc", 100, 1.5f, true, {"aaaa bbbb", "cccc"}, 75},
      {"aaaa bbbb cccc", 50, 1, true, {"aaaa", "bbbb", "cccc"}, 75},
      {"aaaa bbbb cccc", 50, 1, false, {"aaaa bbbb cccc"}, 25},
      {"aaaa bbbb cccc", 1000, 2, true, {"aaaa bbbb cccc"}, 50},
      // a word longer than the line is cut where it overflows
      {"abcdefghijkl", 50, 1, true, {"abcde", "fghij", "kl"}, 75},
      // Japanese breaks between any two characters
      {"あいうえおかきくけこ", 100, 1, true, {"あいうえお", "かきくけこ"}, 50},
      // ...but a closing mark never starts a line, an opening one never ends it
      {"あいうえ。かき", 80, 1, true, {"あいう", "え。かき"}, 50},
      {"あいう「えお」", 80, 1, true, {"あいう", "「えお」"}, 50},
      // Latin inside Japanese stays whole
      {"あいword", 70, 1, true, {"あい", "word"}, 50},
      // explicit breaks, an empty line keeps its height
      {"ab\n\ncd", 1000, 1, true, {"ab", "", "cd"}, 75},
      {"ab\r\ncd", 1000, 1, true, {"ab", "cd"}, 50},
      {"", 100, 1, true, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto text = MakeText(c.text, 20, c.spacing, c.wrap);
    TextLayout layout = LayoutText(*text, c.width);
    EXPECT_EQ(LineTexts(layout), c.lines);
    EXPECT_FLOAT_EQ(layout.preferredHeight, c.height);
    EXPECT_FLOAT_EQ(PreferredHeight(*text, c.width), c.height);
    if (c.wrap) {
      for (auto& line : layout.lines) EXPECT_LE(line.width, c.width);
    }
  }
}

TEST_F(TextLayoutTest, LinesStackFromTheTopWithTheirBaselines) {
  auto text = MakeText("ab\ncd", 20, 2);
  TextLayout layout = LayoutText(*text, 0);
  ASSERT_EQ(layout.lines.size(), 2u);
  // box 50 high; the 25-high line sits in its middle, ascent 20 below its top
  EXPECT_FLOAT_EQ(layout.lines[0].top, 0);
  EXPECT_FLOAT_EQ(layout.lines[0].baseline, 12.5f + 20);
  EXPECT_FLOAT_EQ(layout.lines[1].top, 50);
  EXPECT_FLOAT_EQ(layout.lines[1].baseline, 50 + 12.5f + 20);
  EXPECT_FLOAT_EQ(layout.preferredWidth, 20);
}

TEST_F(TextLayoutTest, TagsStyleTheirRuns) {
  auto text = MakeText("<b>ab</b>c<color=#FF0000>d<size=40>e</size></color><i>f</i><color=lime>g</color>");
  TextLayout layout = LayoutText(*text, 0);
  ASSERT_EQ(layout.lines.size(), 1u);
  const auto& runs = layout.lines[0].runs;
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[0].text, "ab");
  EXPECT_TRUE(runs[0].style.bold);
  EXPECT_FLOAT_EQ(runs[0].width, 25);
  EXPECT_EQ(runs[1].text, "c");
  EXPECT_FALSE(runs[1].style.bold);
  EXPECT_FALSE(runs[1].color.has_value());
  EXPECT_FLOAT_EQ(runs[1].x, 25);
  EXPECT_EQ(runs[2].text, "d");
  EXPECT_EQ(runs[2].color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(runs[3].text, "e");
  EXPECT_FLOAT_EQ(runs[3].style.size, 40);
  EXPECT_EQ(runs[3].color, (Color{1, 0, 0, 1}));
  EXPECT_TRUE(runs[4].style.italic);
  EXPECT_EQ(runs[5].color, (Color{0, 1, 0, 1}));
  // the larger size sets the line's height
  EXPECT_FLOAT_EQ(layout.preferredHeight, 50);
}

TEST_F(TextLayoutTest, TagsThatDoNotTakeEffectAreDrawnAsText) {
  struct Case {
    const char* text;
    const char* visible;
  };
  const Case cases[] = {
      {"<b>x</b>", "x"},
      {"<u>x</u>", "<u>x</u>"},                    // unknown
      {"<b>x", "<b>x"},                            // not closed
      {"x</b>", "x</b>"},                          // not opened
      {"<b><i>x</b></i>", "<b>x</b>"},             // closed out of order
      {"<size=abc>x</size>", "<size=abc>x</size>"},  // malformed value
      {"<size=0>x</size>", "<size=0>x</size>"},
      {"<color=#12>x</color>", "<color=#12>x</color>"},
      {"<color=nocolor>x</color>", "<color=nocolor>x</color>"},
      {"<b=1>x</b>", "<b=1>x</b>"},
      {"a < b > c", "a < b > c"},
      {"<<b>x</b>", "<x"},
      {"<color=\"#00FF00\">x</color>", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto text = MakeText(c.text);
    EXPECT_EQ(VisibleText(*text), c.visible);
    auto lines = LineTexts(LayoutText(*text, 0));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.visible);
  }
  auto plain = MakeText("<b>x</b>");
  plain->richText = false;
  EXPECT_EQ(VisibleText(*plain), "<b>x</b>");
  EXPECT_EQ(LineTexts(LayoutText(*plain, 0))[0], "<b>x</b>");
}

TEST_F(TextLayoutTest, CharacterRegionsPointBackIntoTheSource) {
  auto text = MakeText("<b>a</b>b\nあc");
  TextLayout layout = LayoutText(*text, 0);
  ASSERT_EQ(layout.characters.size(), 4u);
  struct Expected {
    size_t offset, length;
    int line;
    Rect rect;
  };
  const Expected expected[] = {
      {3, 1, 0, {0, 0, 12.5f, 25}},
      {8, 1, 0, {12.5f, 0, 10, 25}},
      {10, 3, 1, {0, 25, 20, 25}},
      {13, 1, 1, {20, 25, 10, 25}},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(layout.characters[i].sourceOffset, expected[i].offset);
    EXPECT_EQ(layout.characters[i].sourceLength, expected[i].length);
    EXPECT_EQ(layout.characters[i].line, expected[i].line);
    EXPECT_EQ(layout.characters[i].rect, expected[i].rect);
  }
  EXPECT_EQ(CharacterAt(layout, {15, 10}), 1);
  EXPECT_EQ(CharacterAt(layout, {5, 30}), 2);
  EXPECT_EQ(CharacterAt(layout, {25, 10}), -1);  // right of the first line's end
  EXPECT_EQ(CharacterAt(layout, {5, 60}), -1);
}

TEST_F(TextLayoutTest, AlignmentShiftsRunsAndRegions) {
  struct Case {
    TextAnchor anchor;
    float x;
  };
  for (auto c : {Case{TextAnchor::UpperLeft, 0}, Case{TextAnchor::MiddleCenter, 40}, Case{TextAnchor::LowerRight, 80}}) {
    auto text = MakeText("ab");
    text->alignment = c.anchor;
    TextLayout layout = LayoutText(*text, 100);
    EXPECT_FLOAT_EQ(layout.lines[0].runs[0].x, c.x);
    EXPECT_FLOAT_EQ(layout.characters[1].rect.x, c.x + 10);
  }
}

// Size 20: ASCII 10 wide, lines 25 high, boxes 100 wide.
TEST_F(TextLayoutTest, TheCaretStandsAfterTheCharacterBeforeItOrAtTheStartOfItsLine) {
  struct Case {
    const char* text;
    size_t offset;
    TextAnchor anchor;
    Rect caret;
  };
  const Case cases[] = {
      {"ab", 0, TextAnchor::UpperLeft, {0, 0, 0, 25}},
      {"ab", 1, TextAnchor::UpperLeft, {10, 0, 0, 25}},
      {"ab", 2, TextAnchor::UpperLeft, {20, 0, 0, 25}},
      {"ab ", 3, TextAnchor::UpperLeft, {30, 0, 0, 25}},  // after a trailing space
      {"ab", 2, TextAnchor::MiddleCenter, {60, 0, 0, 25}},
      {"ab\n", 3, TextAnchor::UpperLeft, {0, 25, 0, 25}},  // on the empty line a break opens
      {"ab\n", 3, TextAnchor::MiddleCenter, {50, 25, 0, 25}},
      {"ab\n\ncd", 3, TextAnchor::UpperLeft, {0, 25, 0, 25}},
      {"ab\n\ncd", 4, TextAnchor::UpperLeft, {0, 50, 0, 25}},
      {"aaaaa bbbbb", 11, TextAnchor::UpperLeft, {50, 25, 0, 25}},  // on the wrapped line
      {"", 0, TextAnchor::UpperLeft, {0, 0, 0, 25}},
      {"", 0, TextAnchor::MiddleRight, {100, 0, 0, 25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at " << c.offset);
    auto text = MakeText(c.text);
    text->alignment = c.anchor;
    EXPECT_EQ(CaretRect(*text, LayoutText(*text, 100), 100, c.offset), c.caret);
  }
}

// Size 20: ASCII 10 wide, CJK and "…" 20 wide, bold ASCII 12.5, lines 25 high.
TEST_F(TextLayoutTest, ALineLimitEndsTheLastLineShownInAnEllipsis) {
  struct Case {
    const char* text;
    float width;
    int maxLines;
    bool wrap;
    float spacing;
    std::vector<std::string> lines;
    float height;
  };
  const Case cases[] = {
      // lines left out: the last one shown gives way to the "…"
      {"aaaa bbbb cccc", 100, 1, true, 1, {"aaaa bbb…"}, 25},
      {"aaaa bbbb cccc", 50, 2, true, 1.5f, {"aaaa", "bbb…"}, 75},
      // everything fits within the limit: nothing is cut
      {"aaaa bbbb cccc", 100, 2, true, 1, {"aaaa bbbb", "cccc"}, 50},
      // a label without wrap is cut to its box
      {"abcdefghijkl", 100, 1, false, 1, {"abcdefgh…"}, 25},
      {"abc", 100, 1, false, 1, {"abc"}, 25},
      {"abcdefghijkl", 100, 0, false, 1, {"abcdefghijkl"}, 25},  // no limit: it overflows
      // the "…" never follows a space ("abcdefg …" would fit)
      {"abcdefg hijk", 100, 1, false, 1, {"abcdefg…"}, 25},
      {"あいうえおかきくけこ", 100, 1, true, 1, {"あいうえ…"}, 25},
      // nor an opening mark: "あいう「" is cut back to "あいう"
      {"あいう「えお」", 100, 1, true, 1, {"あいう…"}, 25},
      {"あいう。えお", 100, 1, false, 1, {"あいう。…"}, 25},
      // the "…" takes the style of the text before it (bold: 12.5 a letter, 25 the "…")
      {"<b>abcdefghij</b>", 100, 1, false, 1, {"abcdef…"}, 25},
      // explicit breaks; an empty last line shows only the "…"
      {"ab\ncd\nef", 100, 2, true, 1, {"ab", "cd…"}, 50},
      {"ab\n\ncd", 100, 2, true, 1, {"ab", "…"}, 50},
      // a box too narrow for any letter keeps the "…"
      {"abc", 15, 1, false, 1, {"…"}, 25},
      // without a box only the number of lines is limited
      {"ab\ncd", 0, 1, true, 1, {"ab…"}, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.width << ", " << c.maxLines << " lines");
    auto text = MakeText(c.text, 20, c.spacing, c.wrap);
    text->maxLines = c.maxLines;
    TextLayout layout = LayoutText(*text, c.width);
    EXPECT_EQ(LineTexts(layout), c.lines);
    EXPECT_FLOAT_EQ(layout.preferredHeight, c.height);
  }
}

TEST_F(TextLayoutTest, CutCharactersHaveNoRegionAndTheCutLineIsAlignedWithItsEllipsis) {
  auto text = MakeText("abcdefg hijk", 20, 1, false);
  text->maxLines = 1;
  text->alignment = TextAnchor::MiddleCenter;
  TextLayout layout = LayoutText(*text, 100);
  // "abcdefg…" is 90 wide: 5 on either side
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_FLOAT_EQ(layout.lines[0].left, 5);
  EXPECT_FLOAT_EQ(layout.lines[0].width, 90);
  ASSERT_EQ(layout.characters.size(), 7u);
  EXPECT_EQ(layout.characters.back().sourceOffset, 6u);
  EXPECT_EQ(CharacterAt(layout, {85, 10}), -1) << "the ellipsis is no character of the text";
  EXPECT_TRUE(RangeRects(layout, 8, 12).empty()) << "the cut word is not drawn";
  EXPECT_EQ(RangeRects(layout, 5, 10), (std::vector<Rect>{{55, 0, 20, 25}})) << "only the drawn part of a range";
}

// A range of source bytes back to rectangles, one a line.
TEST_F(TextLayoutTest, RangesMapToOneRectangleALine) {
  struct Case {
    const char* text;
    TextAnchor anchor;
    size_t begin, end;
    std::vector<Rect> rects;
  };
  const Case cases[] = {
      // "aaaa bbbb" / "cccc" in 100: "bbbb cc" runs from the first line (with its trailing space) into the second
      {"aaaa bbbb cccc", TextAnchor::UpperLeft, 5, 12, {{50, 0, 50, 25}, {0, 25, 20, 25}}},
      {"aaaa bbbb cccc", TextAnchor::UpperRight, 10, 14, {{60, 25, 40, 25}}},
      // bytes inside a character take the whole character; tags are no characters
      {"あい<b>う</b>", TextAnchor::UpperLeft, 4, 5, {{20, 0, 20, 25}}},
      {"あい<b>う</b>", TextAnchor::UpperLeft, 6, 12, {{40, 0, 25, 25}}},  // bold: 25 wide
      {"あい<b>う</b>", TextAnchor::UpperLeft, 6, 9, {}},
      {"ab", TextAnchor::UpperLeft, 1, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " [" << c.begin << ", " << c.end << ")");
    auto text = MakeText(c.text);
    text->alignment = c.anchor;
    EXPECT_EQ(RangeRects(LayoutText(*text, 100), c.begin, c.end), c.rects);
  }
}

TEST_F(TextLayoutTest, VisibleRangesMapBackToTheirSourceBytes) {
  struct Case {
    const char* text;
    size_t visibleBegin, visibleEnd;
    size_t begin, end;
  };
  // "<b>ab</b>cd": a at 3, b at 4, c at 9, d at 10
  const Case cases[] = {
      {"<b>ab</b>cd", 0, 1, 3, 4},  {"<b>ab</b>cd", 1, 3, 4, 10},  {"<b>ab</b>cd", 0, 2, 3, 5},
      {"<b>ab</b>cd", 2, 4, 9, 11}, {"<b>ab</b>cd", 0, 4, 3, 11},
      {"<u>x</u>", 3, 4, 3, 4},  // tags that do not take effect are visible text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " [" << c.visibleBegin << ", " << c.visibleEnd << ")");
    auto text = MakeText(c.text);
    EXPECT_EQ(SourceRange(*text, c.visibleBegin, c.visibleEnd), std::make_pair(c.begin, c.end));
  }
  auto plain = MakeText("<b>ab</b>");
  plain->richText = false;
  EXPECT_EQ(SourceRange(*plain, 0, 3), std::make_pair(size_t(0), size_t(3)));
}

TEST_F(TextLayoutTest, FontSizesAreClamped) {
  struct Case {
    const char* text;
    float fontSize;
    float runSize;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"a", 100000, kMaxFontSize},
      {"<size=100000>a</size>", 20, kMaxFontSize},
      {"<size=1e30>a</size>", 20, kMaxFontSize},
      {"<size=0.01>a</size>", 20, kMinFontSize},
      {"a", -5, kMinFontSize},
      {"a", nan, kMinFontSize},
      {"<size=40>a</size>", 20, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " at " << c.fontSize);
    auto text = MakeText(c.text, c.fontSize);
    TextLayout layout = LayoutText(*text, 0);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_FLOAT_EQ(layout.lines[0].runs[0].style.size, c.runSize);
    EXPECT_FLOAT_EQ(layout.preferredHeight, c.runSize * 1.25f);
    EXPECT_FLOAT_EQ(layout.preferredWidth, c.runSize / 2);
  }
}

// A long line without wrap is drawn in pieces no wider than kMaxRunWidth, side by side.
TEST_F(TextLayoutTest, LongLinesAreSplitIntoBoundedRuns) {
  for (const char* unit : {"a", "あ"}) {
    SCOPED_TRACE(unit);
    std::string source;
    for (int i = 0; i < 3000; ++i) source += unit;
    auto text = MakeText(source, 20, 1, false);
    TextLayout layout = LayoutText(*text, 100);
    ASSERT_EQ(layout.lines.size(), 1u);
    const auto& runs = layout.lines[0].runs;
    EXPECT_GT(runs.size(), 1u);
    std::string joined;
    float x = 0;
    for (const TextRun& run : runs) {
      EXPECT_LE(run.width, kMaxRunWidth);
      EXPECT_LE(run.text.size(), kMaxRunCharacters * std::string(unit).size());
      EXPECT_FLOAT_EQ(run.x, x);
      x += run.width;
      joined += run.text;
    }
    EXPECT_EQ(joined, source);
  }
}

TEST_F(TextLayoutTest, InvalidUtf8IsDrawnAsReplacementCharacters) {
  auto text = MakeText("a\xFF\xC3");
  TextLayout layout = LayoutText(*text, 0);
  ASSERT_EQ(layout.characters.size(), 3u);
  EXPECT_EQ(layout.lines[0].runs[0].text, "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A text read from a file may hold anything. NUL counts as a bad byte: a run
// is drawn as a C string, which would end at it.
TEST_F(TextLayoutTest, InvalidUtf8AndNulAreDrawnAsReplacementCharacters) {
  struct Case {
    std::string text;
    size_t characters;
    std::string drawn;
  } cases[] = {
      {"a\xFF\xC3", 3, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("a\0b", 3), 3, "a\xEF\xBF\xBD" "b"},
      {std::string("\0\0", 2), 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    auto text = MakeText(c.text);
    TextLayout layout = LayoutText(*text, 0);
    ASSERT_EQ(layout.characters.size(), c.characters);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].runs[0].text, c.drawn);
  }
}

// Every line's place and runs (text, place, style), and the preferred size.
std::string Describe(const TextLayout& layout) {
  std::ostringstream out;
  out << layout.preferredWidth << "x" << layout.preferredHeight << "\n";
  for (const TextLine& line : layout.lines) {
    out << line.left << "," << line.top << "," << line.height << ":";
    for (const TextRun& run : line.runs)
      out << " [" << run.text << "@" << run.x << "+" << run.width << " " << run.style.size << (run.style.bold ? "b" : "")
          << (run.style.italic ? "i" : "") << "]";
    out << "\n";
  }
  return out.str();
}

// A text drawn every frame, or measured and then drawn, is laid out once per
// change: the kept layout serves until the width or one of the fields the
// layout reads changes, and is then the layout of the text as it now is.
TEST_F(TextLayoutTest, ACachedLayoutIsLaidOutAgainOnlyOnceItsTextOrWidthChanges) {
  const auto& metrics = static_cast<const GridMetrics&>(FontMetrics::the());
  struct Change {
    const char* what;
    std::function<void(Text&, float& width)> apply;
  } changes[] = {
      {"text", [](Text& t, float&) { t.text += " dddd"; }},
      {"font size", [](Text& t, float&) { t.fontSize = 30; }},
      {"bold", [](Text& t, float&) { t.bold = true; }},
      {"italic", [](Text& t, float&) { t.italic = true; }},
      {"alignment", [](Text& t, float&) { t.alignment = TextAnchor::UpperRight; }},
      {"word wrap", [](Text& t, float&) { t.wordWrap = false; }},
      {"line spacing", [](Text& t, float&) { t.lineSpacing = 2; }},
      {"rich text", [](Text& t, float&) { t.richText = false; }},
      {"line limit", [](Text& t, float&) { t.maxLines = 1; }},
      {"width", [](Text&, float& width) { width = 60; }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    auto text = MakeText("aaaa <b>bbbb</b> cccc");
    float width = 100;
    const std::string before = Describe(CachedLayout(*text, width));
    const int measured = metrics.advances;
    EXPECT_EQ(Describe(CachedLayout(*text, width)), before);
    EXPECT_EQ(metrics.advances, measured) << "unchanged: the kept layout";

    change.apply(*text, width);
    const std::string after = Describe(CachedLayout(*text, width));
    EXPECT_GT(metrics.advances, measured) << "laid out again";
    EXPECT_EQ(after, Describe(LayoutText(*text, width)));
    EXPECT_NE(after, before);
  }
}

}  // namespace
}  // namespace engine
