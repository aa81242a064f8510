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
