// Where the runner's tap-text presses: on the characters it names.
#include "app/node_search.h"
#include "platform/engine/automation.h"
#include "platform/engine/ui/text_layout.h"
#include "platform/sdl/sdl_fonts.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::Rect;
using engine::Vec2;

// Tests call Build first. Pieces then works out the expected rectangles from the text layout, and
// TapPoint gives the answer under test for the same visible string.
class TapTextTest : public ::testing::Test {
 protected:
  // Build runs layout on text, which needs font metrics, so they are installed before any test
  // body. They are reached through static calls, hence the matching uninstall in TearDown.
  void SetUp() override { engine::sdl::InstallFontMetrics(); }
  void TearDown() override { engine::FontMetrics::uninstall(); }

  // A full-canvas Canvas holding `children` (YAML list items, indented 4).
  void Build(const std::string& children) {
    harness_.Build("root:\n"
                   "  name: Canvas\n"
                   "  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}\n"
                   "  components: [{type: Canvas}]\n"
                   "  children:\n" +
                   children);
    engine::Engine::the().RunLayout();
  }

  // The canvas rectangles of the visible bytes [at, at + length) of the text on `path`.
  std::vector<Rect> Pieces(const std::string& path, const std::string& visible) {
    const auto& text = *harness_.Find(path)->GetComponent<engine::Text>();
    // The search runs on the text without its tags, and SourceRange maps the hit back to offsets
    // in the tagged source. In kWideLabel, "こちら" is visible bytes 9 to 18, while its characters
    // sit at source bytes 24 to 33, behind the 15-byte colour tag. The string must occur in the
    // text, as a miss is not handled here, and the first occurrence is taken.
    size_t at = engine::VisibleText(text).find(visible);
    auto [begin, end] = engine::SourceRange(text, at, at + visible.size());
    return engine::RangeRectsOnCanvas(text, begin, end);
  }

  // Searches from the scene root, not in one named node, and is empty when nothing matches.
  std::optional<Vec2> TapPoint(std::string_view visible) {
    return tessera::app::TextTapPoint(engine::Engine::the().scene().root(), visible);
  }

  tessera::testing::Harness harness_;
};

// The box is far wider than its eight characters: it spans x 20 to 620, so its centre is at 320,
// while the left-aligned text fills only the start of it.
const char* const kWideLabel =
    "    - name: Label\n"
    "      position: [20, 500, 0]\n"
    "      rect: {anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [600, 80]}\n"
    "      components: [{type: Text, fields: {text: '続きは<color=#E8457C>こちら</color>から', fontSize: 28, "
    "alignment: MiddleLeft}}]\n";

TEST_F(TapTextTest, ThePressLandsOnTheNamedCharactersNotTheNodesCentre) {
  Build(kWideLabel);
  // The cases are the whole coloured run, a string that crosses both tags, and a single character.
  // All lie on one line, so each gives exactly one rectangle.
  for (const char* visible : {"こちら", "続きはこちらから", "ち"}) {
    SCOPED_TRACE(visible);
    std::vector<Rect> pieces = Pieces("Label", visible);
    ASSERT_EQ(pieces.size(), 1u);
    auto at = TapPoint(visible);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(*at, pieces[0].center());
  }
  Vec2 centre = engine::automation::CentreOf(*harness_.Find("Label"));
  EXPECT_LT(TapPoint("こちら")->x, centre.x - 100) << "the characters sit left of the node's centre";
  EXPECT_FALSE(TapPoint("ありません").has_value());
}

// A text in a 200-high viewport, scrolled so that its first lines are above
// it: the first occurrence that shows is pressed, on its visible part.
TEST_F(TapTextTest, OccurrencesHiddenByAViewportAreSkipped) {
  // The viewport covers y 400 to 600. The article hangs from the viewport's top edge, moved up by
  // 60, so its top is at 660 and its first line lies in the hidden strip.
  Build("    - name: Viewport\n"
        "      position: [20, 400, 0]\n"
        "      rect: {anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [600, 200]}\n"
        "      components: [{type: RectMask}]\n"
        "      children:\n"
        "        - name: Article\n"
        "          position: [0, 60, 0]\n"
        "          rect: {anchorMin: [0, 1], anchorMax: [0, 1], pivot: [0, 1], size: [600, 1000]}\n"
        "          components: [{type: Text, fields: {text: \"リンク one\\nline two\\nline three\\nリンク four\\n"
        "line five\\nline six\\nline seven\\nline eight\", fontSize: 28}}]\n");
  std::vector<Rect> first = Pieces("Article", "リンク");
  Rect viewport = harness_.Find("Viewport")->worldRect();
  // Guards the setup: were the first occurrence visible, pressing it would be right and the test
  // would prove nothing.
  ASSERT_GE(first[0].y, viewport.yMax()) << "the first occurrence is above the viewport";
  auto at = TapPoint("リンク");
  ASSERT_TRUE(at.has_value());
  EXPECT_TRUE(viewport.Contains(*at));
  const auto& article = *harness_.Find("Article")->GetComponent<engine::Text>();
  // Maps the point back to a character, which tells the two occurrences apart from a press on some
  // other line. The centre of a three-character word falls on its second character.
  auto hit = engine::CharacterAtCanvasPoint(article, *at);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(article.text.compare(hit->sourceOffset, hit->sourceLength, "ン"), 0) << "the middle of the second リンク";
}

// Characters a line limit leaves out are not drawn: the press falls back to
// the node's centre.
TEST_F(TapTextTest, AMatchInTheCutPartPressesTheNode) {
  Build("    - name: Label\n"
        "      position: [20, 500, 0]\n"
        "      rect: {anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [200, 40]}\n"
        "      components: [{type: Text, fields: {text: 'A label far too long for its box', fontSize: 28, "
        "maxLines: 1, wordWrap: false}}]\n");
  // Confirms that layout really dropped these characters, so the point below can only come from
  // the fallback.
  EXPECT_TRUE(Pieces("Label", "its box").empty());
  auto at = TapPoint("its box");
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, engine::automation::CentreOf(*harness_.Find("Label")));
  // The box spans x 20 to 220, so its centre is at 120. A smaller x shows that the fallback was
  // not used for the drawn part.
  EXPECT_LT(TapPoint("A label")->x, 120) << "a drawn part is pressed where it is";
}

}  // namespace
