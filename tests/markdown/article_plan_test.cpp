// What the reader builds for an article's elements: heading sizes, list
// markers, the size tag, picture paths, and long paragraphs cut into nodes.

#include "markdown/ArticlePlan.h"
#include "markdown_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace markdown_test;
using Tessera::Markdown::NodeSpec;
using Kind = Tessera::Markdown::NodeSpec::Kind;
namespace md = Tessera::Markdown;

// The factor falls by 0.2 a level, from 2 at level 1 to 1 at level 6, and the result is rounded.
// At 14, level 2 is 14 × 1.8 = 25.2, which gives 25; level 4 is 14 × 1.4 = 19.6, which gives 20.
TEST(HeadingSize, FollowsTheLevelFromTwiceTheBaseDownToTheBase) {
  struct Case {
    float fontSize;
    std::vector<float> sizes;  // levels 1 to 6
  };
  for (const Case& c : {Case{14, {28, 25, 22, 20, 17, 14}}, Case{24, {48, 43, 38, 34, 29, 24}}}) {
    for (int level = 1; level <= 6; ++level)
      EXPECT_EQ(md::HeadingSize(c.fontSize, level), c.sizes[size_t(level - 1)]) << c.fontSize << " level " << level;
  }
  // Level 0 is taken as level 1 and level 9 as level 6.
  EXPECT_EQ(md::HeadingSize(14, 0), 28) << "out of range counts as the nearest level";
  EXPECT_EQ(md::HeadingSize(14, 9), 14);
}

// One U+3000 wide space for each level below the first, so an item at level n is expected with
// Indent(n - 1).
std::string Indent(int levels) {
  std::string spaces;
  for (int i = 0; i < levels; ++i) spaces += "\u3000";
  return spaces;
}

TEST(ListItemText, IndentsByLevelAndLeadsWithTheNumberOrTheBullet) {
  struct Case {
    int level, listType, count;
    std::string expected;
  };
  // The count shows only in ordered items, where it is the number itself; a bullet item with count
  // 2 still leads with the bullet.
  const std::vector<Case> cases = {
      {1, kBullet, 1, "・text"},
      {1, kOrdered, 1, "1. text"},
      {2, kOrdered, 3, Indent(1) + "3. text"},
      {3, kBullet, 2, Indent(2) + "・text"},
      // Deeper lists stop indenting at the tenth level.
      {10, kBullet, 1, Indent(9) + "・text"},
      {5000, kOrdered, 7, Indent(9) + "7. text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(md::ListItemText(Item(c.level, c.listType, c.count, "text")), c.expected) << "level " << c.level;
}

TEST(SizeTag, GivesTheWholeParagraphItsSizeAndShowsOnlyTheTaggedText) {
  struct Case {
    const char* content;
    bool matches;
    float size;
    const char* text;
  };
  // At the base size of 14 the upper bound is 4 × 14 = 56. The twenty-digit size is more than a
  // 64-bit integer holds and must still end at that bound instead of failing to match.
  const std::vector<Case> cases = {
      {"[size=24]Big[/size]", true, 24, "Big"},
      {"before [size=30]a b[/size] after", true, 30, "a b"},
      // The shown text ends one character before a "/" of its own.
      {"[size=20]ab/c[/size]", true, 20, "a"},
      // Sizes are kept within 8 and four times the base size.
      {"[size=99999]x[/size]", true, 56, "x"},
      {"[size=99999999999999999999]x[/size]", true, 56, "x"},
      {"[size=2]x[/size]", true, 8, "x"},
      // Not the tag's pattern: the paragraph shows as written.
      {"[size=big]x[/size]", false, 0, ""},
      {"[size=12]", false, 0, ""},
      {"no tag at all", false, 0, ""},
  };
  for (const Case& c : cases) {
    // A fresh result for each case, so a size or text left by the case before cannot pass for this
    // one's.
    md::SizedText sized;
    EXPECT_EQ(md::ReadSizeTag(c.content, 14, sized), c.matches) << c.content;
    // Without a match only the return value counts; what the result then holds is not part of the
    // contract tested here.
    if (!c.matches) continue;
    EXPECT_EQ(sized.size, c.size) << c.content;
    EXPECT_EQ(sized.text, c.text) << c.content;
  }
}

TEST(ClampSizeTags, KeepsInlineSizesWithinTheirBoundsAndLeavesOtherTagsAlone) {
  EXPECT_EQ(md::ClampSizeTags("a<size=100000>b</size>c", 8, 56), "a<size=56>b</size>c");
  EXPECT_EQ(md::ClampSizeTags("<size=1e9>b</size>", 8, 56), "<size=56>b</size>");
  // A quoted size is read too, and the rewritten tag drops the quotes. 20 lies within 8 to 56, so
  // its tag comes back as it was.
  EXPECT_EQ(md::ClampSizeTags("<size='2'>b</size><size=20>c</size>", 8, 56), "<size=8>b</size><size=20>c</size>");
  // A size that is no number and a tag without its ">" both stay as written, as does the bold tag.
  EXPECT_EQ(md::ClampSizeTags("<size=big>b</size> <b>x</b> <size=30", 8, 56), "<size=big>b</size> <b>x</b> <size=30");
}

// Every "images/" in a relative path is replaced by the folder, not just a leading one, which is
// why the second case holds the folder twice. A path without it gets no folder at all, and the
// scheme of an address is recognised in capitals as well.
TEST(PicturePath, PutsRelativePicturesInTheArticleFolderAndLeavesAddressesAsWritten) {
  struct Case {
    const char* written;
    const char* path;
  };
  for (const Case& c : {Case{"images/photo.jpg", "news/12/photo.jpg"},
                        Case{"images/a/images/b.png", "news/12/a/news/12/b.png"},
                        Case{"photo.jpg", "photo.jpg"},
                        Case{"https://cdn.test/images/photo.jpg", "https://cdn.test/images/photo.jpg"},
                        Case{"HTTP://cdn.test/images/p.jpg", "HTTP://cdn.test/images/p.jpg"}})
    EXPECT_EQ(md::PicturePath(c.written, "news/12/"), c.path) << c.written;
}

TEST(PlanArticle, GivesEachElementItsNodeAndEveryParagraphItsSpacer) {
  const std::vector<Element> elements = {
      Heading(2, "Title"),       Paragraph("text"),          Paragraph("[size=24]Big[/size]"),
      Paragraph("[size=x] odd"), Item(2, kOrdered, 3, "item"), Break(),
      Image("images/a.png", "https://link.test/"),
  };
  // The spacer is font size times line spacing, 14 × 1.5 = 21. It uses the article's base size, so
  // the paragraph tagged 24 is followed by 21 too.
  const auto plan = md::PlanArticle(elements, {.fontSize = 14, .lineSpacing = 1.5f}, "column/3/");
  // The loop below indexes both lists by position, so a plan of another length must stop the test
  // here.
  ASSERT_EQ(plan.size(), elements.size());
  struct Expected {
    Kind kind;
    std::string text;
    float fontSize;
    float spacerAfter;
  };
  const std::vector<Expected> expected = {
      {Kind::Heading, "Title", 25, 0},
      {Kind::Paragraph, "text", 14, 21},
      {Kind::Paragraph, "Big", 24, 21},
      {Kind::Paragraph, "[size=x] odd", 14, 21},
      {Kind::ListItem, "\u3000" "3. item", 14, 0},
      {Kind::ThematicBreak, "", 0, 0},
      {Kind::Image, "column/3/a.png", 0, 0},
  };
  for (size_t i = 0; i < plan.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(plan[i].kind, expected[i].kind);
    EXPECT_EQ(plan[i].text, expected[i].text);
    EXPECT_EQ(plan[i].fontSize, expected[i].fontSize);
    EXPECT_EQ(plan[i].spacerAfter, expected[i].spacerAfter);
  }
  // The image is the last element. Its picture path is moved into the folder while its link target
  // passes through unchanged.
  EXPECT_EQ(plan.back().linkUrl, "https://link.test/");
}

// ---- long paragraphs

// The text without the tags the view's text draws.
std::string Visible(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '<') {
      const size_t close = text.find('>', at);
      const std::string body = text.substr(at + 1, close - at - 1);
      // For "color=#FF0000" the name is "color"; for "/b" the slash is skipped and, with no "=",
      // the rest is taken, giving "b".
      const std::string name = body.substr(body.front() == '/' ? 1 : 0, body.find('=') - (body.front() == '/'));
      if (name == "b" || name == "i" || name == "color" || name == "size") {
        at = close + 1;
        continue;
      }
    }
    // Anchor tags are not among the names above, so their markup is copied and counts as visible
    // characters.
    out += text[at++];
  }
  return out;
}

size_t Characters(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx. Counting the other bytes counts characters,
  // so a three-byte kana counts once.
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Each opening tag is closed in the same piece, in order.
bool Balanced(const std::string& text) {
  std::vector<std::string> open;
  for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const size_t close = text.find('>', at);
    std::string body = text.substr(at + 1, close - at - 1);
    const bool closing = body.front() == '/';
    std::string name = body.substr(closing ? 1 : 0);
    name = name.substr(0, name.find_first_of("= "));
    // Anchors are passed over here, since the test checks them on its own.
    if (name != "b" && name != "i" && name != "color" && name != "size") continue;
    if (!closing) open.push_back(name);
    else if (open.empty() || open.back() != name) return false;
    else open.pop_back();
  }
  return open.empty();
}

TEST(SplitLongText, CutsLongTextsOutsideTagsAndAnchorsAndCarriesOpenTagsOver) {
  std::string text;
  for (int i = 0; i < 120; ++i)
    text += "灯りのワルツ、<b>ファンクラブ<i>会員</i></b>の皆さんへ <a href=\"https://x.test/" + std::to_string(i) +
            "\">リンク " + std::to_string(i) + "</a>。";
  // The colour tag spans the whole text, so every cut falls inside it and each piece has to close
  // it and open it again.
  text = "<color=#FF0000>" + text + "</color>";
  const auto pieces = md::SplitLongText(text, 300);
  // The text has about 7,200 characters by the count of Visible, so at 300 a piece the true number
  // is well above this floor.
  ASSERT_GT(pieces.size(), 6u);
  std::string joined;
  for (const auto& piece : pieces) {
    EXPECT_LE(Characters(Visible(piece)), 300u) << "style tags take no room";
    EXPECT_TRUE(Balanced(piece)) << piece;
    // An anchor is whole in one piece.
    for (size_t at = piece.find("<a "); at != std::string::npos; at = piece.find("<a ", at + 1))
      EXPECT_NE(piece.find("</a>", at), std::string::npos) << piece;
    // Tags repeated at the cuts make the raw pieces longer than the text, so only the visible
    // parts are joined and compared.
    joined += Visible(piece);
  }
  EXPECT_EQ(joined, Visible(text)) << "nothing is lost or repeated";
  EXPECT_THAT(md::SplitLongText("short <b>text</b>", 300), ::testing::ElementsAre("short <b>text</b>"));
}

TEST(SplitLongText, PrefersToEndAPieceAfterASpaceOrAStop) {
  std::string text;
  // Ten characters a word against a limit of 45: a cut made exactly at the limit would fall inside
  // the fifth word.
  for (int i = 0; i < 30; ++i) text += "abcdefghi ";
  const auto pieces = md::SplitLongText(text, 45);
  // With a single piece the loop below would check nothing.
  ASSERT_GT(pieces.size(), 1u);
  for (size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_TRUE(pieces[i].ends_with(' ')) << pieces[i];
}

}  // namespace
