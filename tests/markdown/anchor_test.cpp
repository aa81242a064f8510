#include "markdown/Anchor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text grows by each addition; after each one the first anchor of
// text + "</a>" gives the expected href.
struct Step {
  std::string addition;
  std::string href;
};

struct GrowthCase {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const GrowthCase& c, std::ostream* out) { *out << c.name; }

const std::vector<GrowthCase> kGrowthCases = {
    {"PlainTextHasNone", {{"plain", ""}, {" text", ""}}},
    {"OpenLinkIsClosedByTheAddedTag", {{R"(<a href="u">te)", "u"}, {"xt", "u"}}},
    {"SingleQuotes", {{"<a href='u'>x", "u"}}},
    {"CompleteLinkBeforeOpenOneWins", {{R"(<a href="first">a</a> <a href="second">)", "first"}}},
    {"TagInsideLinkTextBreaksIt", {{R"(<a href="u"><i>e</i> )", ""}}},
    {"LinkTextEndedByLaterTag", {{R"(<a href="u">t)", "u"}, {"<b>", ""}, {"x", ""}}},
    {"OpeningTagSplitAcrossAdditions", {{"x <", ""}, {"a", ""}, {" href=", ""}, {"\"u\"", ""}, {">t", "u"}}},
    {"LinkCompletedLaterWins", {{"<a href=\"u\" ", ""}, {"x", ""}, {">", "u"}}},
    {"LongerReadingOfTheSameTagWinsLater",
     // The tag's href value "href=" reads as an attribute of its own; once a
     // quote and a ">" follow, that longer reading matches and wins.
     {{R"(<a x href="href=">t</a> )", "href="}, {"more", "href="}, {R"(">z)", ">t</a> more"}}},
    {"GreedyTagTakesTheLastHref", {{R"(<a href='u' href='v'>t)", "v"}}},
    {"HrefValueMayHoldGreaterAndLess", {{R"(<a href="x>y<z">t)", "x>y<z"}}},
    {"QuotesNeedNotPair", {{R"(<a href="u'>t)", "u"}}},
    {"SpacesAroundEquals", {{"<a\t\nhref \r= \f'u'>t", "u"}}},
    {"VerticalTabIsNoSpace", {{"<a\vhref='u'>t", ""}, {" <a \vhref='v'>t", "v"}}},
    {"NulBytesAreCharacters", {{std::string("<a \0 href='u\0'>\0", 16), std::string("u\0", 2)}}},
    // Bytes read as RE2 reads UTF-8: a character of a negated class is ASCII
    // or a lead byte C2-F4 with its continuation bytes; other bytes end it.
    {"MultiByteCharacterSplitAcrossAdditions", {{"<a href='\xE3\x81", ""}, {"\x82'>t", "\xE3\x81\x82"}}},
    {"LenientThreeAndFourByteForms", {{"<a href='\xE0\x80\x80\xED\xA0\x80\xF4\x90\x80\x80'>", "\xE0\x80\x80\xED\xA0\x80\xF4\x90\x80\x80"}}},
    {"LoneContinuationByteIsNoCharacter", {{"<a \x80 href='u'>t", ""}}},
    {"C0LeadIsNoCharacter", {{"<a href='\xC0\x80'>t", ""}}},
    {"F5LeadIsNoCharacter", {{"<a href='u'>\xF5\x80\x80\x80", ""}}},
    {"TruncatedSequenceIsNoCharacter", {{"<a href='u'>\xE3\x81t", ""}}},
};

class FirstAnchorHrefTest : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(FirstAnchorHrefTest, FollowsGrowingText) {
  Tessera::FirstAnchorHref finder;
  std::string text;
  for (const auto& step : GetParam().steps) {
    text += step.addition;
    EXPECT_EQ(finder.Find(text), step.href) << "text: " << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Markdown, FirstAnchorHrefTest, ::testing::ValuesIn(kGrowthCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirstAnchorHref, ResetForgetsTheText) {
  Tessera::FirstAnchorHref finder;
  EXPECT_EQ(finder.Find(R"(<a href="u">t)"), "u");
  finder.Reset();
  EXPECT_EQ(finder.Find("plain"), "");
  EXPECT_EQ(finder.Find(R"(plain <a href="v">)"), "v");
}

TEST(FirstAnchorHref, ShorterTextStartsAgain) {
  Tessera::FirstAnchorHref finder;
  EXPECT_EQ(finder.Find(R"(<a href="u">text)"), "u");
  EXPECT_EQ(finder.Find("x"), "");
}

TEST(AnchorPattern, GroupsAreHrefAndText) {
  std::string href, text;
  ASSERT_TRUE(re2::RE2::PartialMatch(R"(see <a  class="c" href = 'http://x.test/' id="i">  the site </a>!)",
                                     Tessera::AnchorPattern(), &href, &text));
  EXPECT_EQ(href, "http://x.test/");
  EXPECT_EQ(text, "  the site ");
  EXPECT_EQ(Tessera::AnchorPattern().NamedCapturingGroups().at("href"), 1);
  EXPECT_EQ(Tessera::AnchorPattern().NamedCapturingGroups().at("text"), 2);
}

}  // namespace
