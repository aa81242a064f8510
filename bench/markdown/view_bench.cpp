// The reader building articles in the headless engine, frames paced at
// 60 Hz, with the real font, templates and picture decoder: the engine's
// work in each frame (no drawing) from Load to the completion, the frames it
// took, the worst frame of UpdateFontSize(2.0), and for long articles how
// many pictures keep their pixels while the article is scrolled through.
//   build/release/bench/markdown/markdown_view_bench
//
// Articles: the demo articles repeated to 500 elements with 1920 × 1080
// JPEGs in the cache, loaded right after the reader started (the font cold)
// and a second later; and the hostile ones: 5,000 elements with 3,000
// pictures, a 2 MB paragraph, 10,000 nested lists with huge size tags and
// invalid UTF-8.

#include "markdown/Image.h"
#include "markdown/MarkdownView.h"
#include "markdown/Parser.h"
#include "platform/cmark/cmark_commonmark.h"
#include "platform/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/tasks.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"
#include "store/FileManager.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace md = Tessera::Markdown;
using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60;
constexpr int kFrameLimit = 60 * 120;

class CacheDevice final : public engine::Device {
 public:
  explicit CacheDevice(fs::path cache) : cache_(std::move(cache)) {}
  fs::path TemporaryCacheDirectory() const override { return cache_; }
  engine::SystemLanguage Language() const override { return engine::SystemLanguage::Japanese; }
  engine::RuntimePlatform Platform() const override { return engine::RuntimePlatform::LinuxDesktop; }
  bool IsDevelopmentBuild() const override { return false; }

 private:
  fs::path cache_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return std::move(text).str();
}

// A 1920 × 1080 JPEG of a smooth picture with some noise, as photos are.
void WritePhoto(const fs::path& path) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 24, SDL_PIXELFORMAT_RGB24);
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  uint32_t noise = 1;
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) {
      noise = noise * 1664525u + 1013904223u;
      uint8_t* p = pixels + y * surface->pitch + x * 3;
      p[0] = uint8_t(x * 255 / 1920 ^ (noise >> 28));
      p[1] = uint8_t(y * 255 / 1080);
      p[2] = uint8_t(128 + (noise >> 29));
    }
  fs::create_directories(path.parent_path());
  IMG_SaveJPG(surface, path.c_str(), 85);
  SDL_FreeSurface(surface);
}

void InstallBackends() {
  static const bool installed = [] {
    engine::log::SetConsole(false);
    engine::log::SetLevel(engine::log::Level::Info);
    engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
    engine::CommonMark::install(std::make_unique<engine::CmarkCommonMark>());
    engine::sdl::InstallFontMetrics();
    engine::sdl::InstallSdlImageDecoder();
    return true;
  }();
  benchmark::DoNotOptimize(installed);
}

size_t Elements(const std::string& text) {
  InstallBackends();
  Tessera::Parser parser;
  return parser.Parse(text).size();
}

// The demo's news and columns, their pictures all "images/photo.jpg",
// repeated until the article has `elements` elements.
std::string DemoArticle(size_t elements) {
  std::vector<fs::path> files;
  for (const char* section : {"news", "columns"})
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TESSERA_SOURCE_DIR) / "server/demo" / section))
      if (entry.path().filename() == "index.md") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::string article;
  for (size_t i = 0; Elements(article) < elements; ++i) {
    std::string text = ReadFile(files[i % files.size()]);
    for (size_t at = text.find("images/scene.png"); at != std::string::npos; at = text.find("images/scene.png"))
      text.replace(at, 16, "images/photo.jpg");
    article += text + "\n\n";
  }
  return article;
}

// 1,000 paragraphs of text and 1,000 of three pictures each: 5,000 elements.
std::string ManyPictures() {
  std::string article;
  for (int i = 0; i < 1000; ++i) {
    article += "第" + std::to_string(i) + "段落。いつも応援ありがとうございます。灯野ユイカからのお知らせです。\n\n";
    article += "![a](images/photo.jpg)![b](images/photo.jpg)![c](images/photo.jpg)\n\n";
  }
  return article;
}

std::string LongParagraph() {
  std::string article;
  while (article.size() < 2 * 1024 * 1024) article += "灯りのワルツ **配信開始** [公式](https://x.test/) a long paragraph ";
  return article;
}

std::string DeepAndBroken() {
  std::string article;
  for (int i = 0; i < 10000; ++i) article += "- ";
  article += "deep\n\n[size=99999]huge[/size]\n\n&lt;size=100000&gt;huge&lt;/size&gt;\n\n";
  article += "broken \xFF\xFE bytes \xC3\x28 here \xE2\x82\n";
  return article;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// The engine with a canvas and the reader on it, the cache holding the photo.
class Reader {
 public:
  Reader() {
    InstallBackends();
    cache_ = fs::temp_directory_path() / ("tessera-reader-bench-" + std::to_string(::getpid()));
    if (!fs::exists(cache_ / "news/1/photo.jpg")) WritePhoto(cache_ / "news/1/photo.jpg");
    engine::Device::install(std::make_unique<CacheDevice>(cache_));
    Tessera::File::Manager::ResetForTests();
    engine::Engine::the().Reset();
    engine::Node& canvas = engine::Engine::the().scene().root().CreateChild("Canvas");
    canvas.AddComponent<engine::Canvas>();
    canvas.rect = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}};
    engine::Node* node = engine::InstantiateTemplate("Markdown/MarkdownView", canvas);
    node->rect = {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {640, 1040}};
    view_ = node->GetComponent<md::MarkdownView>();
    Frames(2);
  }
  ~Reader() {
    engine::Engine::the().Reset();
    engine::Device::uninstall();
    std::error_code ignored;
    fs::remove_all(cache_, ignored);
  }

  // One paced frame; returns its engine work in ms: the main thread's CPU
  // time (the machine's other load does not count), its wall time in `wall`.
  double Frame(double* wall = nullptr) {
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuMs();
    engine::Engine::the().Frame(kFrame);
    const double cpu = ThreadCpuMs() - cpuStart;
    const auto end = Clock::now();
    if (wall) *wall = std::chrono::duration<double, std::milli>(end - start).count();
    next_ = std::max(next_ + std::chrono::microseconds(16667), end - std::chrono::microseconds(16667));
    std::this_thread::sleep_until(next_);
    return cpu;
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }

  struct Build {
    std::vector<double> frames;  // CPU
    std::vector<double> wall;
    std::vector<size_t> nodes;   // in the column after each frame
    bool complete = false;
  };
  Build Load(const std::string& text) {
    Build build;
    view_->Load(text, "news/1/", [&build] { build.complete = true; });
    next_ = Clock::now();
    while (!build.complete && int(build.frames.size()) < kFrameLimit) {
      double wall = 0;
      build.frames.push_back(Frame(&wall));
      build.wall.push_back(wall);
      build.nodes.push_back(view_->column()->childCount());
    }
    return build;
  }

  // The frame in which the scale changes (as a button's tap would change it)
  // and the frames after it, while the rest of the texts are scaled.
  std::vector<double> Rescale(float scale) {
    engine::PostToMainThread([this, scale] { view_->UpdateFontSize(scale); });
    std::vector<double> frames;
    for (int i = 0; i < 121; ++i) frames.push_back(Frame());
    return frames;
  }

  // Scrolls from the top to the end a view height a frame; the most
  // pictures with pixels at any point.
  size_t ScrollThrough() {
    size_t most = 0;
    const float end = view_->content()->rect.sizeDelta.y;
    for (float y = 0; y < end; y += 1040) {
      view_->content()->localPosition.y = y;
      Frame();
      size_t withPixels = 0;
      for (const auto& child : view_->column()->children())
        if (auto* image = child->GetComponent<md::Image>(); image && image->HasPixels()) ++withPixels;
      most = std::max(most, withPixels);
    }
    return most;
  }

 private:
  fs::path cache_;
  md::MarkdownView* view_ = nullptr;
  Clock::time_point next_ = Clock::now();
};

double Worst(const std::vector<double>& frames) {
  return frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
}

void Report(benchmark::State& state, const Reader::Build& build, const std::vector<double>& reading,
            const std::vector<double>& rescale) {
  state.counters["frames"] = double(build.frames.size());
  // Where the frames went: waiting for the plan from the worker, making the
  // nodes, and after the last node until the local pictures had their sizes.
  const auto firstNode = std::find_if(build.nodes.begin(), build.nodes.end(), [](size_t n) { return n > 0; });
  const auto lastNode = std::find(build.nodes.begin(), build.nodes.end(), build.nodes.empty() ? 0 : build.nodes.back());
  state.counters["plan_frames"] = double(firstNode - build.nodes.begin());
  state.counters["node_frames"] = double(lastNode - firstNode + 1);
  state.counters["settle_frames"] = double(build.nodes.end() - lastNode - 1);
  for (size_t i = 0; i < build.nodes.size(); ++i) fprintf(stderr, "%zu:%zu/%.1f ", i, build.nodes[i], build.frames[i]);
  fprintf(stderr, "\n");
  state.counters["complete"] = build.complete ? 1 : 0;
  state.counters["worst_ms"] = Worst(build.frames);
  state.counters["p99_ms"] = Percentile(build.frames, 0.99);
  state.counters["wall_worst_ms"] = Worst(build.wall);
  state.counters["wall_p99_ms"] = Percentile(build.wall, 0.99);
  state.counters["reading_worst_ms"] = Worst(reading);
  state.counters["rescale_worst_ms"] = Worst(rescale);
  state.counters["peak_rss_mb"] = double(PeakRssMb());
}

// `idleFrames` after the reader started and before the Load: the reader
// measures the font's most common characters while idle.
void Article(benchmark::State& state, const std::string& text, bool scroll, int idleFrames = 0) {
  for (auto _ : state) {
    Reader reader;
    reader.Frames(idleFrames);
    const Reader::Build build = reader.Load(text);
    // Three seconds of reading the top before the larger text.
    std::vector<double> reading;
    for (int i = 0; i < 180; ++i) reading.push_back(reader.Frame());
    const auto rescale = reader.Rescale(2.0f);
    Report(state, build, reading, rescale);
    if (scroll) state.counters["most_pictures_with_pixels"] = double(reader.ScrollThrough());
  }
}

void BM_Demo500Elements(benchmark::State& state) {
  static const std::string text = DemoArticle(500);
  state.counters["elements"] = double(Elements(text));
  Article(state, text, false);
}
// The same a second after the reader started, as in the app, where the
// home menu comes first.
void BM_Demo500ElementsAfterASecond(benchmark::State& state) { Article(state, DemoArticle(500), false, 60); }
void BM_Hostile5000ElementsAnd3000Pictures(benchmark::State& state) { Article(state, ManyPictures(), true); }
void BM_Hostile2MbParagraph(benchmark::State& state) { Article(state, LongParagraph(), false); }
void BM_HostileNestingSizesAndBrokenUtf8(benchmark::State& state) { Article(state, DeepAndBroken(), false); }

BENCHMARK(BM_Demo500Elements)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Demo500ElementsAfterASecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Hostile5000ElementsAnd3000Pictures)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Hostile2MbParagraph)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostileNestingSizesAndBrokenUtf8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
