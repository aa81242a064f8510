// The reader's text: the Japanese line-break pieces, lines filled on the real
// font's metrics, words wider than a line, and links (green words, the tap
// on them, the addresses a tap may open).

#include "app/node_search.h"
#include "markdown/Paragraph.h"
#include "platform/desktop/browser.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/text_layout.h"
#include "view_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace markdown_test;
namespace md = Tessera::Markdown;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<md::MeasuredCharacter> Characters(const std::string& text) {
  engine::Text probe;
  probe.text = text;
  probe.wordWrap = false;
  std::vector<md::MeasuredCharacter> out;
  for (const auto& c : engine::LayoutText(probe, 0).characters) {
    const std::string bytes = text.substr(c.sourceOffset, c.sourceLength);
    char32_t cp = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() > 1) {
      cp &= 0xFF >> (bytes.size() + 1);
      for (size_t i = 1; i < bytes.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    }
    out.push_back({c.sourceOffset, c.sourceLength, cp, c.rect.width});
  }
  return out;
}

// The pieces of `text` as texts.
std::vector<std::string> Pieces(const std::string& text) {
  const auto characters = Characters(text);
  std::vector<std::string> pieces;
  size_t first = 0;
  for (size_t length : md::PieceLengths(characters)) {
    const auto& begin = characters[first];
    const auto& last = characters[first + length - 1];
    pieces.push_back(text.substr(begin.offset, last.offset + last.length - begin.offset));
    first += length;
  }
  return pieces;
}

class WrapTextTest : public ViewTest {};

TEST_F(WrapTextTest, PiecesKeepMarksWithTheCharactersTheyBelongTo) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      // Japanese breaks between any two characters …
      {"あいう", {"あ", "い", "う"}},
      // … except before a mark that may not start a line (stops, small kana,
      // the long vowel mark, closing brackets) …
      {"あ、い。", {"あ、", "い。"}},
      {"カッター", {"カッ", "ター"}},
      {"（笑）です", {"（笑）", "で", "す"}},
      {"「あ」い", {"「あ」", "い"}},
      // … and behind one that may not end a line (opening brackets).
      {"「「あ", {"「「あ"}},
      // Letters, digits and their marks stay together as words; the space
      // before a word goes with it.
      {"ABC def", {"ABC", " def"}},
      {"日本語ABC", {"日", "本", "語ABC"}},
      {"「あABC", {"「あ", "ABC"}},
      {"https://example.org/tour", {"https://example.org/tour"}},
  };
  for (const Case& c : cases) EXPECT_THAT(Pieces(c.text), ElementsAreArray(c.pieces)) << c.text;
}

// The lines of a wrapped text and how wide the font draws each.
struct Line {
  std::string text;
  float width;
  size_t characters;
};
std::vector<Line> Lines(const std::string& wrapped, const engine::Text& style) {
  engine::Text probe;
  probe.fontSize = style.fontSize;
  probe.text = wrapped;
  probe.wordWrap = false;
  const engine::TextLayout layout = engine::LayoutText(probe, 0);
  std::vector<Line> lines;
  for (const auto& line : layout.lines) {
    lines.push_back({"", line.width, 0});
    for (const auto& run : line.runs) lines.back().text += run.text;
  }
  for (const auto& c : layout.characters) ++lines[size_t(c.line)].characters;
  return lines;
}

std::string WithoutSpacesAndBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  return text;
}

TEST_F(WrapTextTest, LinesAreFilledWithinTheWidthAndNothingIsLost) {
  engine::Text style;
  style.fontSize = 24;
  struct Case {
    std::string text;
    float width;
  };
  const std::vector<Case> cases = {
      {"いつも応援ありがとうございます。灯野ユイカからのお知らせです。詳しくは続報をお待ちください。", 300},
      {"New single out now — thank you for your support! We will see you at the hall.", 260},
      {"<b>太字の言葉</b>と<i>斜体のことば</i>と<color=#00FF00>緑の言葉</color>が混ざった一段落です。", 200},
      // Words wider than the line are broken between their characters.
      {"問い合わせは https://example.org/a/very/long/address/that/does/not/fit/anywhere まで", 220},
      {"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ", 100},
      {"a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const md::Wrapped wrapped = md::WrapMarkup(c.text, c.width, style);
    const auto lines = Lines(wrapped.text, style);
    for (const Line& line : lines) {
      if (line.characters > 1) {
        EXPECT_LE(line.width, c.width + 0.01f) << line.text;
      }
      EXPECT_FALSE(line.text.starts_with(' ')) << "a new line does not start with the space before its word";
    }
    EXPECT_EQ(WithoutSpacesAndBreaks(wrapped.text), WithoutSpacesAndBreaks(c.text));
    if (c.width >= 200) {
      EXPECT_GT(lines.size(), 1u);
    }
  }
}

TEST_F(WrapTextTest, NoLineStartsWithAMarkThatMayNotStartOne) {
  engine::Text style;
  style.fontSize = 24;
  // Every width from 5 to 12 characters: a stop or a small kana would fall
  // at the start of some line if the rule were not kept.
  const std::string text = "「ちょっと待って。」と、カッコいいキャラクターが言った。ウィーン、ジャッキー。";
  for (float width = 120; width <= 288; width += 24) {
    SCOPED_TRACE(width);
    for (const Line& line : Lines(md::WrapMarkup(text, width, style).text, style)) {
      for (const char* mark : {"、", "。", "」", "ッ", "ャ", "ー", "ィ"}) EXPECT_FALSE(line.text.starts_with(mark)) << line.text;
      EXPECT_FALSE(line.text.ends_with("「")) << line.text;
    }
  }
}

TEST(ResolveAnchors, ShowsTheLinkWordsInGreenAndNotesWhereTheyAre) {
  struct Case {
    std::string text;
    std::string markup;
    std::vector<std::string> hrefs;
  };
  const std::vector<Case> cases = {
      {R"(see <a href="https://x.test/">site</a> now)", "see <color=#00FF00>site</color> now", {"https://x.test/"}},
      {R"(<a href="https://x.test/" title="Home">  site </a>)", "<color=#00FF00>site</color>", {"https://x.test/"}},
      // Emphasis inside the link words keeps the link.
      {R"(<a href="mailto:a@x.test"><b>mail</b> us</a>)", "<color=#00FF00><b>mail</b> us</color>", {"mailto:a@x.test"}},
      {R"(<a href="a">1</a> and <a href='b'>2</a>)", "<color=#00FF00>1</color> and <color=#00FF00>2</color>", {"a", "b"}},
      // The empty anchor an image leaves behind shows nothing.
      {R"(<a href="https://x.test/"></a>)", "", {}},
      {"no links <b>here</b>", "no links <b>here</b>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const md::LinkedText linked = md::ResolveAnchors(c.text);
    EXPECT_EQ(linked.markup, c.markup);
    std::vector<std::string> hrefs;
    for (const auto& link : linked.links) {
      hrefs.push_back(link.href);
      EXPECT_EQ(linked.markup.substr(link.begin - 15, 15), "<color=#00FF00>") << "the range is the green words";
      EXPECT_EQ(linked.markup.substr(link.end, 8), "</color>");
    }
    EXPECT_EQ(hrefs, c.hrefs);
  }
}

class ParagraphTest : public ViewTest {
 protected:
  ParagraphTest() {
    browser_ = &engine::Browser::install(std::make_unique<engine::DesktopBrowser>(engine::DesktopBrowser::Mode::Record));
  }
  ~ParagraphTest() override { engine::Browser::uninstall(); }

  md::Paragraph& MakeParagraph(const std::string& text, float width) {
    engine::Node* node = harness_.Instantiate("Markdown/Paragraph", &canvas_);
    node->rect.anchorMin = node->rect.anchorMax = {0, 1};
    node->rect.pivot = {0, 1};
    node->localPosition = {20, -100, 0};
    auto* paragraph = node->GetComponent<md::Paragraph>();
    paragraph->SetWidth(width);
    paragraph->SetFontStyles(24, {1, 1, 1, 1}, 1.25f);
    paragraph->UpdateText(text);
    harness_.engine().RunLayout();
    return *paragraph;
  }

  // Where the runner's tap-text presses `visible`: on its characters.
  engine::Vec2 TextPoint(std::string_view visible) {
    harness_.engine().RunLayout();
    const auto at = tessera::app::TextTapPoint(harness_.engine().scene().root(), visible);
    EXPECT_TRUE(at.has_value()) << "no text shows " << visible;
    return at.value_or(engine::Vec2{-1, -1});
  }

  void TapAt(engine::Vec2 at) {
    engine::input::PointerDown(at);
    harness_.RunFrames(1);
    engine::input::PointerUp(at);
    harness_.RunFrames(1);
  }

  engine::DesktopBrowser* browser_ = nullptr;
};

TEST_F(ParagraphTest, TheNodeIsAsTallAsItsLinesAndWrapsAgainWhenItsWidthChanges) {
  auto& paragraph = MakeParagraph("いつも応援ありがとうございます。", 576);
  const float lineBox = engine::FontMetrics::the().LineHeight(24) * 1.25f;
  EXPECT_FLOAT_EQ(paragraph.GetHeight(), lineBox) << "one line at full width";
  EXPECT_FALSE(paragraph.text()->wordWrap) << "the node breaks its lines itself";

  paragraph.UpdateText("いつも応援ありがとうございます。灯野ユイカからのお知らせです。");
  EXPECT_FLOAT_EQ(paragraph.GetHeight(), 2 * lineBox);
  paragraph.SetWidth(200);
  harness_.RunFrames(1);
  const size_t lines = size_t(std::count(paragraph.text()->text.begin(), paragraph.text()->text.end(), '\n')) + 1;
  EXPECT_GT(lines, 2u);
  EXPECT_FLOAT_EQ(paragraph.GetHeight(), lineBox * float(lines));
}

// Taps where tap-text presses: on the link's characters (the plain and the
// bold ones, and the whole words) the link opens; on the words just before
// and after them, and on the same words outside the link, nothing happens.
TEST_F(ParagraphTest, ATapOnTheLinkWordsOpensTheLinkAndBesideThemNothing) {
  // The link lies on the second line, so the lookup has to follow the break.
  auto& paragraph = MakeParagraph(
      R"(窓口のご案内です。ご質問はこちらの<a href="https://example.org/contact">お問い<b>合わせ窓口</b></a>へどうぞ)",
      300);
  ASSERT_EQ(paragraph.Links().size(), 1u);
  const std::string visible = engine::VisibleText(*paragraph.text());
  ASSERT_GT(visible.find("お問い合わせ窓口"), visible.find('\n')) << visible;
  EXPECT_TRUE(paragraph.text()->raycastTarget) << "a paragraph with links catches taps";

  struct Case {
    const char* words;
    bool opens;
  };
  size_t opened = 0;
  for (const Case& c : {Case{"こちらの", false}, Case{"へ", false}, Case{"窓口のご案内", false},
                        Case{"お問い", true}, Case{"合わせ窓口", true}, Case{"お問い合わせ窓口", true}}) {
    SCOPED_TRACE(std::string(c.words) + " in " + visible);
    TapAt(TextPoint(c.words));
    opened += c.opens ? 1 : 0;
    EXPECT_EQ(browser_->Opened().size(), opened);
  }
  EXPECT_THAT(browser_->Opened(), Each(std::string("https://example.org/contact")));
  EXPECT_TRUE(harness_.log().Contains("https://example.org/contact"));
}

TEST_F(ParagraphTest, OnlyWebAndMailAddressesAreOpened) {
  struct Case {
    const char* href;
    bool opens;
  };
  for (const Case& c : {Case{"https://x.test/", true}, Case{"http://x.test/", true}, Case{"mailto:fan@x.test", true},
                        Case{"javascript:alert(1)", false}, Case{"file:///etc/passwd", false}, Case{"news/1/a.md", false}}) {
    SCOPED_TRACE(c.href);
    auto& paragraph = MakeParagraph(std::string("<a href=\"") + c.href + "\">link</a>", 300);
    const size_t before = browser_->Opened().size();
    TapAt(TextPoint("link"));
    EXPECT_EQ(browser_->Opened().size(), before + (c.opens ? 1 : 0));
    paragraph.node().DestroyImmediate();
  }
}

TEST_F(ParagraphTest, AParagraphWithoutLinksLetsTapsThrough) {
  auto& paragraph = MakeParagraph("ただの文章です。", 300);
  EXPECT_FALSE(paragraph.text()->raycastTarget);
  EXPECT_EQ(engine::input::HitTest(TextPoint("ただの文章です。")), nullptr);
}

}  // namespace
