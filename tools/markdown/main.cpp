// tessera-markdown [FILE]
// Prints the elements that an article (FILE, or standard input) becomes, one
// JSON object a line, so that authors see what the app will show.

#include "markdown/ElementJson.h"
#include "markdown/Parser.h"
#include "platform/cmark/cmark_commonmark.h"
#include "platform/log.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

std::optional<std::string> ReadAll(std::istream& in) {
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

std::optional<std::string> ReadArticle(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) == "-") return ReadAll(std::cin);
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) return std::nullopt;
  return ReadAll(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h"))) {
    std::cerr << "usage: tessera-markdown [FILE]\n"
                 "Prints the elements an article becomes, one JSON object a line (standard input without FILE).\n";
    return argc > 2 ? 2 : 0;
  }
  const std::optional<std::string> article = ReadArticle(argc, argv);
  if (!article) {
    std::cerr << "tessera-markdown: cannot read " << (argc == 2 ? argv[1] : "standard input") << "\n";
    return 1;
  }
  // The parser's log lines are for the app's log, not for this output.
  engine::log::SetConsole(false);
  engine::CommonMark::install(std::make_unique<engine::CmarkCommonMark>());
  Tessera::Parser parser;
  for (const auto& element : parser.Parse(*article)) std::cout << Tessera::ToJson(element) << '\n';
  return std::cout.good() ? 0 : 1;
}
