// The line limit and hit testing on the real font (SDL2_ttf with the font
// fontconfig finds), in a text node placed by the headless harness.
#include "platform/sdl/sdl_fonts.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine::sdl {
namespace {

constexpr std::string_view kEllipsis = "…";

class TextGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { metrics_ = &InstallFontMetrics(); }
  void TearDown() override { FontMetrics::uninstall(); }

  // A text node `width` x 400 at canvas (20, 300), with `fields` (YAML flow
  // map entries) on its Text.
  Text& Place(const std::string& fields, float width) {
    harness_.Build("root:\n"
                   "  name: Canvas\n"
                   "  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}\n"
                   "  components: [{type: Canvas}]\n"
                   "  children:\n"
                   "    - name: Label\n"
                   "      position: [20, 300, 0]\n"
                   "      rect: {anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [" +
                   std::to_string(width) + ", 400]}\n"
                   "      components: [{type: Text, fields: {" + fields + "}}]\n");
    Engine::the().RunLayout();
    return *harness_.Find("Label")->GetComponent<Text>();
  }

  static std::string LineText(const TextLine& line) {
    std::string s;
    for (const TextRun& run : line.runs) s += run.text;
    return s;
  }

  tessera::testing::Harness harness_;
  SdlFontMetrics* metrics_ = nullptr;
};

// The first UTF-8 character of `s`.
std::string FirstCharacter(std::string_view s) {
  size_t length = 1;
  while (length < s.size() && (static_cast<unsigned char>(s[length]) & 0xC0) == 0x80) ++length;
  return std::string(s.substr(0, length));
}

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// With real advances the cut is checked against the metrics: the kept text and
// its "…" fit, one character more would not, and the lines before the last
// are those of the uncut text.
TEST_F(TextGeometryTest, TheLineLimitKeepsAsMuchAsFitsBeforeTheEllipsis) {
  struct Case {
    const char* text;
    FontStyle style;
    bool wrap;
    int maxLines;
    float width, spacing;
  };
  const Case cases[] = {
      {"Welcome to the fan club! News, gallery and music for members.", {24, false, false}, true, 2, 300, 1},
      {"ファンクラブ会員限定のニュースをお届けします。最新の情報をお見逃しなく！", {24, false, false}, true, 2, 300, 1.25f},
      {"ファンクラブ会員限定のニュースをお届けします。", {24, false, false}, false, 1, 250, 1},
      {"Bold label cut to its box", {26, true, false}, false, 1, 200, 1},
      {"Italic label cut to its box", {26, false, true}, false, 1, 200, 1},
      {"一行目\n二行目\n三行目", {24, false, false}, true, 2, 300, 1.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Text text;
    text.text = c.text;
    text.fontSize = c.style.size;
    text.bold = c.style.bold;
    text.italic = c.style.italic;
    text.wordWrap = c.wrap;
    text.lineSpacing = c.spacing;
    TextLayout uncut = LayoutText(text, c.width);
    text.maxLines = c.maxLines;
    TextLayout cut = LayoutText(text, c.width);
    ASSERT_EQ(cut.lines.size(), size_t(c.maxLines));
    ASSERT_GE(uncut.lines.size(), cut.lines.size());
    EXPECT_FLOAT_EQ(cut.preferredHeight, c.maxLines * metrics_->LineHeight(c.style.size) * c.spacing);
    for (size_t i = 0; i + 1 < cut.lines.size(); ++i) EXPECT_EQ(LineText(cut.lines[i]), LineText(uncut.lines[i]));

    const TextLine& last = cut.lines.back();
    std::string shown = LineText(last);
    ASSERT_TRUE(EndsWith(shown, kEllipsis)) << shown;
    EXPECT_LE(last.width, c.width + 0.01f);
    std::string kept = shown.substr(0, shown.size() - kEllipsis.size());
    std::string whole = LineText(uncut.lines[cut.lines.size() - 1]);
    ASSERT_EQ(whole.compare(0, kept.size(), kept), 0) << "\"" << kept << "\" does not begin \"" << whole << "\"";
    // one more character (when a line may end in it) and the "…" would not fit
    if (kept.size() < whole.size()) {
      std::string next = FirstCharacter(std::string_view(whole).substr(kept.size()));
      if (next != " ") {
        EXPECT_GT(metrics_->Advance(kept + next, c.style) + metrics_->Advance(kEllipsis, c.style), c.width + 0.01f)
            << "\"" << next << "\" would have fitted";
      }
    }
  }
}

// Every drawn character is found under its own centre, in the node's space
// and on the canvas, and its byte range maps back to its rectangle; lines
// stack at the line spacing and stand where the alignment puts them.
TEST_F(TextGeometryTest, PointsFindTheirCharacterAndRangesTheirRectangles) {
  struct Case {
    const char* name;
    std::string fields;
    TextAnchor anchor;
    float spacing;
  };
  const Case cases[] = {
      {"latin", "text: 'Links in articles are tapped here', fontSize: 28", TextAnchor::UpperLeft, 1},
      {"japanese", "text: '記事の中のリンクをタップします。次の行へ続きます', fontSize: 28", TextAnchor::UpperLeft, 1},
      {"bold and italic", "text: \"<b>太字</b>と<i>Italic</i>の\\n<b><i>両方</i></b>\", fontSize: 32",
       TextAnchor::UpperLeft, 1},
      {"centred", "text: \"センター揃えの\\n二行 text\", fontSize: 30, alignment: MiddleCenter", TextAnchor::MiddleCenter, 1},
      {"right, spaced", "text: \"右揃え right\\n行間 1.5\", fontSize: 30, alignment: LowerRight, lineSpacing: 1.5",
       TextAnchor::LowerRight, 1.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Text& text = Place(c.fields, 300);
    Rect box = text.node().localRect();
    TextLayout layout = LayoutText(text, box.width);
    ASSERT_GE(layout.lines.size(), 2u) << "each case wraps or breaks";
    float lineHeight = metrics_->LineHeight(ClampFontSize(text.fontSize)) * c.spacing;
    for (const CharacterRegion& region : layout.characters) {
      std::vector<Rect> local = RangeRectsInNode(text, region.sourceOffset, region.sourceOffset + region.sourceLength);
      ASSERT_EQ(local.size(), 1u);
      auto hit = CharacterAtLocalPoint(text, local[0].center());
      ASSERT_TRUE(hit.has_value()) << "byte " << region.sourceOffset;
      EXPECT_EQ(hit->sourceOffset, region.sourceOffset);
      EXPECT_EQ(hit->rect, local[0]);
      EXPECT_FLOAT_EQ(local[0].height, lineHeight);
      // the node stands at canvas (20, 300), unscaled
      Rect onCanvas = RangeRectsOnCanvas(text, region.sourceOffset, region.sourceOffset + 1)[0];
      EXPECT_NEAR(onCanvas.x, local[0].x + 20 - box.x, 1e-3);
      EXPECT_NEAR(onCanvas.y, local[0].y + 300 - box.y, 1e-3);
      auto canvasHit = CharacterAtCanvasPoint(text, onCanvas.center());
      ASSERT_TRUE(canvasHit.has_value());
      EXPECT_EQ(canvasHit->sourceOffset, region.sourceOffset);
    }
    // where the first and last lines stand in the box (y up: the top is yMax)
    std::vector<Rect> first = RangeRectsInNode(text, 0, layout.characters.front().sourceOffset + 1);
    std::vector<Rect> all = RangeRectsInNode(text, 0, text.text.size());
    ASSERT_EQ(all.size(), layout.lines.size());
    for (size_t i = 1; i < all.size(); ++i) EXPECT_NEAR(all[i - 1].y - all[i].y, lineHeight, 1e-3);
    float blockTop = all.front().yMax(), blockBottom = all.back().y;
    switch (c.anchor) {
      case TextAnchor::UpperLeft:
        EXPECT_NEAR(first[0].x, box.x, 1e-3);
        EXPECT_NEAR(blockTop, box.yMax(), 1e-3);
        break;
      case TextAnchor::MiddleCenter:
        for (const TextLine& line : layout.lines) EXPECT_NEAR(line.left * 2 + line.width, box.width, 1e-2);
        EXPECT_NEAR(blockTop - box.yMax(), box.y - blockBottom, 1e-2);
        break;
      default:  // LowerRight
        for (const TextLine& line : layout.lines) EXPECT_NEAR(line.left + line.width, box.width, 1e-2);
        EXPECT_NEAR(blockBottom, box.y, 1e-3);
    }
    // nothing left of the box, nor below the last line's end
    EXPECT_FALSE(CharacterAtLocalPoint(text, {box.x - 1, all.front().center().y}).has_value());
    EXPECT_FALSE(CharacterAtLocalPoint(text, {all.back().center().x, blockBottom - 1}).has_value());
    harness_.Find("Canvas")->DestroyImmediate();
  }
}

// A box just too narrow for the text up to the second character of a pair
// that may not be split: the break goes before the pair, whose first
// character starts the second line, under its own point.
TEST_F(TextGeometryTest, KinsokuPairsMoveToTheNextLineTogether) {
  struct Case {
    const char* before;
    const char* pair;
    const char* after;
  };
  const Case cases[] = {
      {"会員限定の", "「お", "知らせ」"},  // an opening mark does not end a line
      {"お知らせで", "す。", "続き"},      // a closing mark does not start one
      {"ファンクラ", "ブッ", "ク"},        // nor a small kana
      {"ニュースのテ", "キー", "ワード"},  // nor the long vowel mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    std::string source = std::string(c.before) + c.pair + c.after;
    FontStyle style{28, false, false};
    // the width ends inside the pair's second character
    float width = metrics_->Advance(std::string(c.before) + c.pair, style) - 1;
    const Text& text = Place("text: '" + source + "', fontSize: 28", width);
    TextLayout layout = LayoutText(text, width);
    ASSERT_GE(layout.lines.size(), 2u);
    EXPECT_EQ(LineText(layout.lines[0]), c.before);
    EXPECT_EQ(LineText(layout.lines[1]).rfind(c.pair, 0), 0u) << LineText(layout.lines[1]);
    size_t pairAt = std::string(c.before).size();
    std::vector<Rect> pairRects = RangeRectsInNode(text, pairAt, pairAt + std::string(c.pair).size());
    ASSERT_EQ(pairRects.size(), 1u) << "the pair on one line";
    Rect box = text.node().localRect();
    EXPECT_NEAR(pairRects[0].x, box.x, 1e-3);
    auto hit = CharacterAtLocalPoint(text, {box.x + 1, pairRects[0].center().y});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->sourceOffset, pairAt);
    harness_.Find("Canvas")->DestroyImmediate();
  }
}

}  // namespace
}  // namespace engine::sdl
