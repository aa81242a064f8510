// The layout on predictable metrics: every ASCII character is half the size
// wide, every other character the full size; bold adds a quarter.
#include "platform/engine/ui/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

class GridMetrics : public FontMetrics {
 public:
  float LineHeight(float size) const override { return size * 1.25f; }
  float Ascent(float size) const override { return size; }
  float Advance(std::string_view utf8, const FontStyle& style) const override {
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

}  // namespace
}  // namespace engine
