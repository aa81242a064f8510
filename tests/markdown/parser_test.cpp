/*
 * Runs markdown through Tessera::Parser and checks two results: the flat list of elements that
 * Parse gives and the lines written to the log meanwhile. A table for each result feeds a
 * parameterised test that builds its own parser; the other tests assemble their input in the body.
 * Each fixture's SetUp installs the CommonMark backend and mutes the console before anything is
 * parsed, and TearDown turns the console on again. Log lines reach the assertions through a sink
 * registered in SetUp and removed in TearDown. The malformed and huge inputs near the end must
 * still give an exact list.
 */
#include "markdown_test_support.h"

#include "platform/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace markdown_test;
using ::testing::ElementsAreArray;

// --- What each kind of markdown becomes ------------------------------------

struct ParseCase {
  // Becomes the last part of the test's name, so it must be unique in the table and free of
  // spaces; GoogleTest refuses to register duplicates or invalid names.
  const char* name;
  std::string markdown;
  std::vector<Element> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

// Item takes depth, list type, number and text. The number counts list items, not elements: in "-
// a, -, - c" the empty second item gives no element, yet c is number 3. Text that follows a nested
// list repeats its item's number, so b after x is again number 1. An image comes before the
// element whose text surrounds it, and its second argument is the address of the first link
// already in that text, or empty.
const std::vector<ParseCase> kParseCases = {
    {"EmptyText", "", {}},
    {"ParagraphsInOrder", "first\n\nsecond", {Paragraph("first"), Paragraph("second")}},
    // Breaks
    {"SoftBreakJoinsLinesWithNothing", "one\ntwo", {Paragraph("onetwo")}},
    {"TwoSpaceHardBreakIsNewline", "one  \ntwo", {Paragraph("one\ntwo")}},
    {"BackslashHardBreakIsNewline", "one\\\ntwo", {Paragraph("one\ntwo")}},
    // Emphasis
    {"EmphasisAndStrong", "an *em* and **strong** word", {Paragraph("an <i>em</i> and <b>strong</b> word")}},
    {"StrongInsideEmphasis", "***both***", {Paragraph("<i><b>both</b></i>")}},
    // Links
    {"LinkWithTitle", "[site](http://x.test/ \"Home\")",
     {Paragraph(R"(<a href="http://x.test/" title="Home">site</a>)")}},
    {"LinkWithoutTitle", "go [site](http://x.test/) now", {Paragraph(R"(go <a href="http://x.test/">site</a> now)")}},
    {"LinkWithEmptyText", "[](http://x.test/)", {Paragraph(R"(<a href="http://x.test/"></a>)")}},
    {"ReferenceLinkAndDefinition", "[site][r]\n\n[r]: http://x.test/ 'T'",
     {Paragraph(R"(<a href="http://x.test/" title="T">site</a>)")}},
    {"DefinitionAloneGivesNothing", "[r]: http://x.test/", {}},
    // Headings
    {"AtxHeadingLevel3", "### Three", {Heading(3, "Three")}},
    {"AtxHeadingLevel6", "###### Six", {Heading(6, "Six")}},
    {"SetextEqualsIsLevel1", "One\n===", {Heading(1, "One")}},
    {"SetextHyphensIsLevel2", "Two\n---", {Heading(2, "Two")}},
    {"HeadingKeepsInlineTags", "## A *b*", {Heading(2, "A <i>b</i>")}},
    {"EmptyHeading", "#", {Heading(1, "")}},
    // Lists
    {"TightBulletList", "- a\n- b\n- c", {Item(1, kBullet, 1, "a"), Item(1, kBullet, 2, "b"), Item(1, kBullet, 3, "c")}},
    {"OrderedListCountsFromOne", "5. a\n6. b\n7. c",
     {Item(1, kOrdered, 1, "a"), Item(1, kOrdered, 2, "b"), Item(1, kOrdered, 3, "c")}},
    {"TightItemJoinsItsLines", "- *a*\n  b", {Item(1, kBullet, 1, "<i>a</i>b")}},
    {"NestedTightLists", "1. a\n   - x\n   - y\n2. b",
     {Item(1, kOrdered, 1, "a"), Item(2, kBullet, 1, "x"), Item(2, kBullet, 2, "y"), Item(1, kOrdered, 2, "b")}},
    {"LooseListsAreParagraphs", "1. a\n\n   - x\n\n   - y\n\n2. b",
     {Paragraph("a"), Paragraph("x"), Paragraph("y"), Paragraph("b")}},
    {"ParentTextAfterNestedListIsSecondItem", "- a\n  - x\n  ```\n  code\n  ```\n  b",
     {Item(1, kBullet, 1, "a"), Item(2, kBullet, 1, "x"), Item(1, kBullet, 1, "b")}},
    {"OuterListTypeAppliesAgainAfterNestedList", "- a\n  1. x\n- b",
     {Item(1, kBullet, 1, "a"), Item(2, kOrdered, 1, "x"), Item(1, kBullet, 2, "b")}},
    {"NestedCounterRestartsInNextItem", "- a\n  - x\n  - y\n- b\n  - z",
     {Item(1, kBullet, 1, "a"), Item(2, kBullet, 1, "x"), Item(2, kBullet, 2, "y"), Item(1, kBullet, 2, "b"),
      Item(2, kBullet, 1, "z")}},
    {"EmptyItemIsCountedButGivesNothing", "- a\n-\n- c", {Item(1, kBullet, 1, "a"), Item(1, kBullet, 3, "c")}},
    {"HeadingInsideTightItem", "- # T\n- b", {Heading(1, "T"), Item(1, kBullet, 2, "b")}},
    // Block quotes
    {"BlockQuoteParagraphs", "> one\n> two\n>\n> three", {Paragraph("onetwo"), Paragraph("three")}},
    {"NestedBlockQuotes", "> > deep", {Paragraph("deep")}},
    {"BlockQuoteInsideTightList", "- > q\n- b", {Paragraph("q"), Item(1, kBullet, 2, "b")}},
    // Code
    {"CodeSpanGivesNothing", "a `code` b", {Paragraph("a  b")}},
    {"FencedCodeBlockGivesNothing", "```\nx\n```", {}},
    {"IndentedCodeBlockGivesNothing", "    x\n    y", {}},
    {"CodeBlockBetweenParagraphs", "a\n\n```\nx\n```\n\nb", {Paragraph("a"), Paragraph("b")}},
    // HTML
    {"HtmlBlockGivesNothing", "<div>\n*hi*\n</div>", {}},
    {"InlineBrTagIsNewline", "a<br>b", {Paragraph("a\nb")}},
    {"InlineSelfClosingBrTagIsNewline", "a<br />b", {Paragraph("a\nb")}},
    {"OtherInlineHtmlGivesNothing", "a <span>b</span>", {Paragraph("a b")}},
    // Images
    {"ImageAloneThenEmptyParagraph", "![alt](images/a.jpg)", {Image("images/a.jpg", ""), Paragraph("")}},
    {"ImageWithoutAlternativeText", "![](images/a.jpg)", {Image("images/a.jpg", ""), Paragraph("")}},
    {"ImageInsideLinkOpensLink", "[![alt](images/a.jpg)](http://x.test/)",
     {Image("images/a.jpg", "http://x.test/"), Paragraph(R"(<a href="http://x.test/"></a>)")}},
    {"ImageInsideTextComesFirst", "before ![a](i.png) after", {Image("i.png", ""), Paragraph("before  after")}},
    {"EarlierLinkInParagraphWins", "[l](http://a.test/) and ![i](i.png)",
     {Image("i.png", "http://a.test/"), Paragraph(R"(<a href="http://a.test/">l</a> and )")}},
    {"EmphasisInLinkBeforeImageGivesNoLink", "[*e* ![i](i.png)](http://a.test/)",
     {Image("i.png", ""), Paragraph(R"(<a href="http://a.test/"><i>e</i> </a>)")}},
    {"AlternativeTextIsDropped", "![*alt* `c` <br> [l](http://u.test/)](i.png)", {Image("i.png", ""), Paragraph("")}},
    {"ImageInsideAlternativeTextGivesNoElement", "![outer ![inner](in.png)](out.png)",
     {Image("out.png", ""), Paragraph("")}},
    {"TwoImagesInOneParagraph", "![a](1.png)![b](2.png)", {Image("1.png", ""), Image("2.png", ""), Paragraph("")}},
    {"ImageDestinationAsWritten", "![a](images/%E3%81%82.jpg)", {Image("images/%E3%81%82.jpg", ""), Paragraph("")}},
    {"ImageInsideTightItem", "- ![a](i.png) x", {Image("i.png", ""), Item(1, kBullet, 1, " x")}},
    {"ImageInsideHeading", "# ![a](i.png)T", {Image("i.png", ""), Heading(1, "T")}},
    // Thematic breaks
    {"ThematicBreak", "***", {Break()}},
    {"ThematicBreakBetweenParagraphs", "a\n\n---\n\nb", {Paragraph("a"), Break(), Paragraph("b")}},
    // Text
    {"EntitiesDecodedNothingEscaped", "a &amp; b &lt;i&gt;", {Paragraph("a & b <i>")}},
    {"BackslashEscapes", "\\*not\\*", {Paragraph("*not*")}},
    {"JapaneseText", "「こんにちは」\n**世界**", {Paragraph("「こんにちは」<b>世界</b>")}},
};

// Holds no parser, since each case builds its own; the fixture only prepares the process-wide
// state that parsing and logging depend on.
class ParseTest : public ::testing::TestWithParam<ParseCase> {
 protected:
  void SetUp() override {
    InstallCommonMark();
    engine::log::SetConsole(false);
  }
  // GoogleTest calls this after a failed assertion too, so a failing case does not leave the
  // console muted for the tests that follow in the same process.
  void TearDown() override { engine::log::SetConsole(true); }
};

// ElementsAreArray compares length and order as well as values, so a case with an empty expected
// list passes only if Parse gives no element at all.
TEST_P(ParseTest, GivesElements) {
  Tessera::Parser parser;
  EXPECT_THAT(parser.Parse(GetParam().markdown), ElementsAreArray(GetParam().expected));
}

// The lambda turns the case name into the test name, for example
// Markdown/ParseTest.GivesElements/EmptyText, which makes a single row selectable with a filter.
INSTANTIATE_TEST_SUITE_P(Markdown, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- One parser, several articles ------------------------------------------

class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCommonMark();
    engine::log::SetConsole(false);
  }
  void TearDown() override { engine::log::SetConsole(true); }
  // GoogleTest builds a new fixture for each test, so this parser carries state between Parse
  // calls of one test but not from one test to another.
  Tessera::Parser parser;
};

TEST_F(ParserTest, NextParseStartsFromNothing) {
  parser.Parse("1. a\n   - x\n\n[l](http://a.test/) b");
  EXPECT_THAT(parser.Parse("- c\n\n![i](i.png)"),
              ElementsAreArray({Item(1, kBullet, 1, "c"), Image("i.png", ""), Paragraph("")}));
}

// --- Log lines --------------------------------------------------------------

struct LogCase {
  const char* name;
  std::string markdown;
  std::vector<std::string> lines;  // expected one after another
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

// The HTML in the log is not the markup of the elements: emphasis is an em tag here but an i tag
// in paragraph text, the javascript address is emptied, and raw tags are replaced by a comment. In
// the HardBreak row the empty string is a log line of its own that must come directly before the
// next one.
const std::vector<LogCase> kLogCases = {
    {"ConvertResultIsStandardHtml", "*a* [l](javascript:x)\n\n<b>raw</b>",
     {"Convert Result : <p><em>a</em> <a href=\"\">l</a></p>\n<p><!-- raw HTML omitted -->raw<!-- raw HTML omitted "
      "--></p>\n"}},
    {"HtmlBlockContent", "<div>\nx\n</div>", {"HtmlBlock : <div>\nx\n</div>\n"}},
    {"InlineBrTag", "a<br>b", {"<br>", "br tag"}},
    {"HardBreak", "a  \nb", {"", "InlineTag.LineBreak : <br />"}},
    {"CodeSpan", "`c`", {"c", "<code", ">", "c", "</code>"}},
    {"TextLiteral", "plain", {"plain"}},
};

// Collects what is logged during a test, from the end of SetUp until TearDown, for comparison with
// the expected lines.
class LogTest : public ::testing::TestWithParam<LogCase> {
 protected:
  void SetUp() override {
    InstallCommonMark();
    engine::log::SetConsole(false);
    engine::log::SetLevel(engine::log::Level::Debug);
    // The callback keeps a pointer to this fixture, so it must not outlive it. The line arrives as
    // a view and is copied into a string, because the view need not stay valid after the call.
    _sink = engine::log::AddSink([this](engine::log::Level, std::string_view line) {
      std::lock_guard lock(_mutex);
      _lines.emplace_back(line);
    });
  }
  void TearDown() override {
    // Has to happen before the fixture is destroyed; a later log call would otherwise write into a
    // dead vector.
    engine::log::RemoveSink(_sink);
    engine::log::SetConsole(true);
  }

  // Returns a copy made under the lock, so callers can iterate without holding it while further
  // lines may arrive.
  std::vector<std::string> Lines() {
    std::lock_guard lock(_mutex);
    return _lines;
  }

 private:
  int _sink = 0;
  // Guards _lines, so that the sink may be called from another thread than the one reading.
  std::mutex _mutex;
  std::vector<std::string> _lines;
};

TEST_P(LogTest, WritesLines) {
  Tessera::Parser parser;
  parser.Parse(GetParam().markdown);
  const auto lines = Lines();
  const auto& expected = GetParam().lines;
  // Looks for the expected lines as one unbroken run. Other lines may come before or after it, but
  // one in between fails the case: the five lines of CodeSpan must be neighbours.
  EXPECT_NE(std::search(lines.begin(), lines.end(), expected.begin(), expected.end()), lines.end())
      << "log: " << ::testing::PrintToString(lines);
}

INSTANTIATE_TEST_SUITE_P(Markdown, LogTest, ::testing::ValuesIn(kLogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A long article's HTML line keeps its first 4 KB, whole characters only, and the length.
TEST_F(LogTest, ALongArticlesHtmlLineIsCutAfterFourKilobytes) {
  // This test takes the fixture without a parameter, so it must not call GetParam.
  std::string article;
  // Six characters of three bytes and a space make 19 bytes, so the article is 38,000 bytes long.
  for (int i = 0; i < 2000; ++i) article += "灯りのワルツ ";
  Tessera::Parser parser;
  parser.Parse(article);
  // CommonMark strips the space at the end of a paragraph, which leaves 37,999 bytes; with 3 for
  // the opening tag and 5 for the closing tag and newline the HTML has 38,007.
  const std::string html = "<p>" + article.substr(0, article.size() - 1) + "</p>\n";
  std::string line;
  for (const auto& l : Lines())
    if (l.rfind("Convert Result : ", 0) == 0) line = l;
  const std::string suffix = " … (" + std::to_string(html.size()) + " bytes)";
  // Must stop the test on failure: the length computed next would wrap around if the line were
  // shorter than prefix and suffix together.
  ASSERT_TRUE(line.ends_with(suffix)) << line.substr(line.size() - 40);
  // 17 is the length of "Convert Result : ", so what remains is the kept HTML alone.
  const std::string kept = line.substr(17, line.size() - 17 - suffix.size());
  EXPECT_LE(kept.size(), 4096u);
  // The limit falls inside a character. After the 3-byte tag, 215 repeats take 4,085 bytes and
  // leave 8, which is two whole characters and two bytes of a third, so the longest
  // whole-character prefix is 4,094 bytes.
  EXPECT_GT(kept.size(), 4090u);
  EXPECT_EQ(html.compare(0, kept.size(), kept), 0);
  // UTF-8 continuation bytes have 10 as their top two bits. If the first dropped byte were one,
  // the cut would have split a character.
  EXPECT_NE(static_cast<unsigned char>(html[kept.size()]) & 0xC0, 0x80) << "no character is cut";
}

// --- Bad and huge input: always an element list ----------------------------

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  // Allocates once up front; the largest text built here is 10 million bytes.
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The bytes ff and fe can never occur in UTF-8 and are replaced one by one; c3 announces a second
// byte that the end of the text withholds.
TEST_F(ParserTest, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_THAT(parser.Parse("a\xff\xfe b\n\n# \xc3"),
              ElementsAreArray({Paragraph("a\uFFFD\uFFFD b"), Heading(1, "\uFFFD")}));
}

TEST_F(ParserTest, NulBytesBecomeReplacementCharacters) {
  // The explicit length is needed, because a string built from the bare literal would end at the
  // NUL and hold only "a".
  EXPECT_THAT(parser.Parse(std::string("a\0b", 3)), ElementsAreArray({Paragraph("a\uFFFDb")}));
}

// Each sign opens another block quote, so the paragraph lies a million levels deep. Code that used
// a stack frame per level could overflow here.
TEST_F(ParserTest, MillionNestedQuotesGiveTheirParagraph) {
  EXPECT_THAT(parser.Parse(std::string(1'000'000, '>') + " x"), ElementsAreArray({Paragraph("x")}));
}

TEST_F(ParserTest, MillionNestedBracketsStayText) {
  // No destination or definition follows, so no bracket pair is a link and all 2,000,001
  // characters must come back unchanged.
  const std::string text = std::string(1'000'000, '[') + "x" + std::string(1'000'000, ']');
  EXPECT_THAT(parser.Parse(text), ElementsAreArray({Paragraph(text)}));
}

// Only the innermost bracket has a partner; the million openers before it are tried and must
// return as plain text.
TEST_F(ParserTest, MillionNestedLinkOpenersAroundOneLink) {
  const std::string text = std::string(1'000'000, '[') + "[x](http://a.test/)";
  EXPECT_THAT(parser.Parse(text),
              ElementsAreArray({Paragraph(std::string(1'000'000, '[') + R"(<a href="http://a.test/">x</a>)")}));
}

TEST_F(ParserTest, VeryLongLineIsOneParagraph) {
  // Ends in a word because a trailing space would be stripped and the text would no longer equal
  // the input.
  const std::string text = Repeat("word ", 2'000'000) + "end";
  EXPECT_THAT(parser.Parse(text), ElementsAreArray({Paragraph(text)}));
}

// Items nested deeper than the ten counter slots keep their real depth.
TEST_F(ParserTest, ListsDeeperThanTenLevelsKeepTheirDepth) {
  constexpr int kDepth = 12;
  std::string markdown;
  std::vector<Element> expected;
  for (int level = 1; level <= kDepth; ++level) {
    // Two more spaces per level put each marker exactly at its parent's text column, so it opens a
    // nested list rather than continuing the outer one.
    markdown += std::string(2 * (level - 1), ' ') + "- l" + std::to_string(level) + "\n";
    expected.push_back(Item(level, kBullet, 1, "l" + std::to_string(level)));
  }
  // Adds a second item at the deepest level and then one at the outermost, so both counters must
  // go on from 1 to 2 after everything between them was opened.
  markdown += std::string(2 * (kDepth - 1), ' ') + "- again\n- last\n";
  expected.push_back(Item(kDepth, kBullet, 2, "again"));
  expected.push_back(Item(1, kBullet, 2, "last"));
  EXPECT_THAT(parser.Parse(markdown), ElementsAreArray(expected));
}

// Every marker opens a list inside the previous item, and only the innermost has text, hence a
// single element. The final x matters: hyphens and spaces alone would be a thematic break.
TEST_F(ParserTest, HundredThousandNestedListsOnOneLine) {
  EXPECT_THAT(parser.Parse(Repeat("- ", 100'000) + "x"), ElementsAreArray({Item(100'000, kBullet, 1, "x")}));
}

// Every image searches the paragraph text gathered so far for an anchor; a
// long paragraph of images must not make that quadratic.
TEST_F(ParserTest, LongParagraphOfImagesAndText) {
  // Each image adds two bytes of text, so rescanning from the start every time would read about 10
  // billion bytes in total.
  constexpr std::size_t kImages = 100'000;
  const auto& elements = parser.Parse("[l](http://a.test/) " + Repeat("x ![](i.png)", kImages));
  // Stops the test before the loop can index past the end; the extra element is the paragraph
  // itself, which comes last.
  ASSERT_EQ(elements.size(), kImages + 1);
  for (std::size_t i = 0; i < kImages; ++i) ASSERT_EQ(elements[i], Image("i.png", "http://a.test/")) << i;
  EXPECT_EQ(elements.back(), Paragraph(R"(<a href="http://a.test/">l</a> )" + Repeat("x ", kImages)));
}

// The same with an opening tag written as text: every ">" before an image
// could close a tag again.
TEST_F(ParserTest, LongParagraphOfImagesAfterAnOpeningTagWrittenAsText) {
  constexpr std::size_t kImages = 100'000;
  // The entities are decoded into the text, so after the first "&gt;" it reads like a complete
  // opening tag and already the first image gets the link u.
  const auto& elements = parser.Parse("&lt;a href=\"u\" " + Repeat("&gt; ![](i.png)", kImages));
  ASSERT_EQ(elements.size(), kImages + 1);
  for (std::size_t i = 0; i < kImages; ++i) ASSERT_EQ(elements[i], Image("i.png", "u")) << i;
  EXPECT_EQ(elements.back(), Paragraph(R"(<a href="u" )" + Repeat("> ", kImages)));
}

// An opening tag written as text, then "'>" before every image: each "'>"
// could close that tag, and each image asks for the first anchor of the whole
// paragraph so far. A search of the whole text per image took seconds here.
struct CraftedParagraphCase {
  const char* name;
  std::string opening;  // markdown
  // The opening as it stands in the paragraph text, with the markdown backslash gone.
  std::string openingText;
  // The link expected on every image; empty where the opening has no href.
  std::string href;
};

TEST_F(ParserTest, ParagraphOfImagesAfterAnOpeningTagAndQuotedGreaterSigns) {
  // The text grows to about 40,000 bytes, so a full scan per image would add up to roughly 400
  // million.
  constexpr std::size_t kImages = 20'000;
  const std::vector<CraftedParagraphCase> cases = {
      {"NoHref", "\\<a ", "<a ", ""},
      {"Href", "\\<a href='u' ", "<a href='u' ", "u"},
  };
  for (const auto& c : cases) {
    // Names the case in failure messages. A failed ASSERT leaves the whole test, so the second
    // case then does not run.
    SCOPED_TRACE(c.name);
    const auto& elements = parser.Parse(c.opening + Repeat("'>![](i.png)", kImages));
    ASSERT_EQ(elements.size(), kImages + 1);
    for (std::size_t i = 0; i < kImages; ++i) ASSERT_EQ(elements[i], Image("i.png", c.href)) << i;
    EXPECT_EQ(elements.back(), Paragraph(c.openingText + Repeat("'>", kImages)));
  }
}

}  // namespace
