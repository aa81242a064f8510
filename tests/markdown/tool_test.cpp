/*
 * Runs the built tessera-markdown program through the shell and compares its standard output and
 * exit code with the JSON lines expected for a fixed article. The last test calls Tessera::ToJson
 * directly for details the article does not cover.
 */
#include "markdown_test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using namespace markdown_test;

const std::string kTool = std::string(TESSERA_BINARY_DIR) + "/tools/markdown/tessera-markdown";
const std::string kArticle = std::string(TESSERA_SOURCE_DIR) + "/tests/markdown/article.md";

struct ToolRun {
  // Stays -1 when the program could not be started or did not exit normally, which no real exit
  // code can equal.
  int exitCode = -1;
  std::string output;
};

// The arguments are shell text, so callers quote paths themselves and can add a redirection. Error
// output is discarded and never reaches the comparison.
ToolRun RunTool(const std::string& arguments) {
  ToolRun run;
  FILE* pipe = popen((kTool + " " + arguments + " 2>/dev/null").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  std::size_t read = 0;
  while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), read);
  // Called only after reading to the end, since closing earlier could cut the program off while it
  // writes. The result is a wait status that still has to be decoded.
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Every object ends in a newline, the last one too. ListType is 0 for bullets and also for
// elements that are no list items.
const std::string kArticleLines =
    R"({"Type":"Heading","Content":"Tour","LinkUrl":null,"Level":1,"ListType":0,"Count":0}
{"Type":"Paragraph","Content":"Dates for <i>all</i> cities.","LinkUrl":null,"Level":0,"ListType":0,"Count":0}
{"Type":"ListItem","Content":"Tokyo","LinkUrl":null,"Level":1,"ListType":0,"Count":1}
{"Type":"ListItem","Content":"Osaka","LinkUrl":null,"Level":1,"ListType":0,"Count":2}
{"Type":"ThematicBreak","Content":null,"LinkUrl":null,"Level":0,"ListType":0,"Count":0}
{"Type":"Image","Content":"images/poster.jpg","LinkUrl":"https://example.test/tickets","Level":0,"ListType":0,"Count":0}
{"Type":"Paragraph","Content":"<a href=\"https://example.test/tickets\"></a>","LinkUrl":null,"Level":0,"ListType":0,"Count":0}
)";

TEST(TesseraMarkdown, PrintsOneJsonObjectPerElementForAFile) {
  const ToolRun run = RunTool("'" + kArticle + "'");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kArticleLines);
}

TEST(TesseraMarkdown, ReadsStandardInputWithoutFile) {
  const ToolRun run = RunTool("< '" + kArticle + "'");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kArticleLines);
}

TEST(TesseraMarkdown, MissingFileFails) {
  const ToolRun run = RunTool("'" + kArticle + ".missing'");
  // Exactly 1 tells the program's own failure from the shell's 127 for a command not found.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "");
}

TEST(ElementJson, KeysInOrderAndNullsForAbsentStrings) {
  EXPECT_EQ(Tessera::ToJson(Break()),
            R"({"Type":"ThematicBreak","Content":null,"LinkUrl":null,"Level":0,"ListType":0,"Count":0})");
  EXPECT_EQ(Tessera::ToJson(Item(2, kOrdered, 3, "a \"q\"\n")),
            R"({"Type":"ListItem","Content":"a \"q\"\n","LinkUrl":null,"Level":2,"ListType":1,"Count":3})");
  // An image without a link has an empty string here, not null.
  EXPECT_EQ(Tessera::ToJson(Image("i.png", "")),
            R"({"Type":"Image","Content":"i.png","LinkUrl":"","Level":0,"ListType":0,"Count":0})");
}

}  // namespace
