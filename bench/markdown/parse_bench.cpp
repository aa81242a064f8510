// Parse against the CommonMark backend alone (parse plus HTML rendering) on
// one 1 MiB article made of the demo articles repeated. Parse does both of
// those itself (the HTML is its "Convert Result" log line) and then walks the
// tree; the goal is Parse within 1.5 times the backend's time.
//   build/<dir>/bench/markdown/markdown_bench

#include "markdown/Parser.h"
#include "platform/cmark/cmark_commonmark.h"
#include "platform/log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kArticleSize = 1 << 20;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return std::move(text).str();
}

// Every *.md under server/demo, in path order, repeated to at least 1 MiB.
std::string DemoArticle() {
  const std::filesystem::path demo = std::filesystem::path(TESSERA_SOURCE_DIR) / "server" / "demo";
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(demo)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(demo)) {
      if (entry.is_regular_file() && entry.path().extension() == ".md") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::string demoText;
  for (const auto& file : files) demoText += ReadFile(file) + "\n\n";
  if (demoText.empty()) return {};
  std::string article;
  while (article.size() < kArticleSize) article += demoText;
  return article;
}

void InstallBackend() {
  static const bool installed = [] {
    engine::log::SetConsole(false);  // the log lines are formatted and written, not printed
    engine::CommonMark::install(std::make_unique<engine::CmarkCommonMark>());
    return true;
  }();
  benchmark::DoNotOptimize(installed);
}

const std::string& Article() {
  InstallBackend();
  static const std::string article = DemoArticle();
  return article;
}

void BM_Parse(benchmark::State& state) {
  const std::string& article = Article();
  if (article.empty()) return state.SkipWithError("no *.md under server/demo");
  std::size_t elements = 0;
  for (auto _ : state) {
    Tessera::Parser parser;  // a new one per article, as the markdown view does
    elements = parser.Parse(article).size();
    benchmark::DoNotOptimize(elements);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * article.size()));
  state.counters["elements"] = static_cast<double>(elements);
}

void BM_CmarkParseAndRenderHtml(benchmark::State& state) {
  const std::string& article = Article();
  if (article.empty()) return state.SkipWithError("no *.md under server/demo");
  for (auto _ : state) {
    const auto document = engine::CommonMark::the().Parse(article);
    const std::string html = document->RenderHtml();
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * article.size()));
}

// One paragraph of 100 000 images after an opening tag written as text, with
// "'>" before each image: every image asks for the first anchor of the whole
// paragraph so far, and each "'>" could close that tag.
void BM_ParseImagesAfterQuotedOpeningTag(benchmark::State& state) {
  InstallBackend();
  std::string paragraph = "\\<a href='u' ";
  for (int i = 0; i < 100'000; ++i) paragraph += "'>![](i.png)";
  for (auto _ : state) {
    Tessera::Parser parser;
    benchmark::DoNotOptimize(parser.Parse(paragraph).size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * paragraph.size()));
}

BENCHMARK(BM_CmarkParseAndRenderHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseImagesAfterQuotedOpeningTag)->Unit(benchmark::kMillisecond);

}  // namespace
