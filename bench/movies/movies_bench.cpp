// The movie page with the app's own backends (real mpv, the software
// renderer, headless) against the reference server on 127.0.0.1, the main
// loop at 60 frames a second:
//   - RowToFirstPicture/streamed: from the tap on a list row to the movie's
//     first picture, streamed as HLS (repetitions give the median);
//   - RowToFirstPicture/downloaded: the same movie played from its file;
//   - HdPageFrames: a 1280 x 720 stream playing on the page for 10 s, the
//     app's work a frame (the engine frame without the draw) and the draw,
//     each as its median, 99th percentile and worst frame in ms. Needs
//     TESSERA_BENCH_HD_CONTENT: a content folder made by
//     tools/movie-bench/make-hd-content.sh (bench/movies/run.sh does it).

#include "app/backends.h"
#include "core/App.h"
#include "core/ConfigProvider.h"
#include "core/Localize.h"
#include "movies/ScreenController.h"
#include "platform/device.h"
#include "platform/engine/automation.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/log.h"
#include "platform/online.h"
#include "platform/push.h"
#include "server/testing/reference_server.h"
#include "store/DeviceIdentifier.h"
#include "store/FileManager.h"
#include "store/Movies.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Serves both as the step handed to the engine and as the pace of the loops below, so engine time
// and real time run together as long as frames keep up.
constexpr double kFrameSeconds = 1.0 / 60.0;

// Points the app's cache at the bench's own folder, which lets CacheFile() place or remove a movie
// file where the app will look for it.
class BenchDevice final : public engine::Device {
 public:
  explicit BenchDevice(fs::path cache) : cache_(std::move(cache)) {}
  fs::path TemporaryCacheDirectory() const override { return cache_; }
  engine::SystemLanguage Language() const override { return engine::SystemLanguage::Japanese; }
  engine::RuntimePlatform Platform() const override { return engine::RuntimePlatform::LinuxDesktop; }
  bool IsDevelopmentBuild() const override { return true; }

 private:
  fs::path cache_;
};

// Watch and Force do nothing, so the answer stays true for the whole run.
class AlwaysOnline final : public engine::OnlineMonitor {
 public:
  bool IsOnline() const override { return true; }
  void Watch(std::string_view) override {}
  void Force(std::optional<bool>) override {}
};

class BenchPush final : public engine::Push {
 public:
  bool Ready() const override { return true; }
  std::optional<std::string> DeviceToken() const override { return "push-movies-bench"; }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One frame of the app's loop at 60 frames a second, waiting out the rest of its 1/60 s.
void Frame() {
  auto start = Clock::now();
  engine::Engine::the().Frame(kFrameSeconds);
  // The wait counts from the start of the frame: 5 ms of work leaves about 11.7 ms to sleep. A
  // frame that overruns returns at once, and the lost time is not made up later.
  std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(kFrameSeconds)));
}

// Tests the condition before the first frame and then between frames, so one that already holds
// costs no frame. It also means a change 3 ms into a frame is seen only when that frame's 16.7 ms
// are over. Returns false once the limit has passed.
bool FramesUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    Frame();
  }
  return true;
}

// Counts log lines holding a text, from any thread.
class LineCounter {
 public:
  explicit LineCounter(std::string text) : text_(std::move(text)) {
    sink_ = engine::log::AddSink([this](engine::log::Level, std::string_view line) {
      if (line.find(text_) != std::string_view::npos) ++count_;
    });
  }
  // The sink captures this, so it has to be removed before text_ and count_ are destroyed.
  ~LineCounter() { engine::log::RemoveSink(sink_); }
  int count() const { return count_; }

 private:
  std::string text_;
  std::atomic<int> count_ = 0;
  int sink_;
};

// The movie section against a reference server, built once per content folder.
class MoviePage {
 public:
  explicit MoviePage(const fs::path& content)
      : work_(fs::temp_directory_path() / fmt::format("tessera-movies-bench-{}", ::getpid())),
        server_(content) {
    // The folder is named by process id, so one left behind by an earlier process with the same id
    // is cleared first.
    fs::remove_all(work_);
    fs::create_directories(work_ / "cache");
    engine::log::SetConsole(false);
    engine::Device::install(std::make_unique<BenchDevice>(work_ / "cache"));
    engine::OnlineMonitor::install(std::make_unique<AlwaysOnline>());
    engine::Push::install(std::make_unique<BenchPush>());
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Load() reads it. Doubled braces come out of fmt as single ones. All three variants of each
    // address are the same, so whichever is chosen leads to the bench's own server.
    std::ofstream(work_ / "config.yml") << fmt::format(R"(app: {{Name: Tessera, ApiName: tessera, Id: 1}}
env:
  RequestTimeout: 10
  ApiVer: {}
  IsStaging: false
  DeviceIdentifierFileName: device_identifier.txt
  MoviesListFileName: movies_list.json
  urls:
    api: {{release: "{}", staging: "{}", debug: "{}"}}
    monitor: {{release: "{}", staging: "{}", debug: "{}"}}
)",
                                                       server_.ApiVer(), server_.ApiUrl(), server_.ApiUrl(),
                                                       server_.ApiUrl(), server_.MonitorUrl(), server_.MonitorUrl(),
                                                       server_.MonitorUrl());
    Tessera::ConfigProvider::SetSourceFile((work_ / "config.yml").string());
    Tessera::ConfigProvider::Load();
    tessera::app::Options options;
    options.headless = true;
    backends_ = tessera::app::InstallBackends(options);
    Tessera::Localize::Init();
    Tessera::App::SetDeviceTokenForTests("push-movies-bench");

    bool ready = false;
    // Start-up steps report through callbacks, so each one is followed by frames until its flag is
    // set, and the next step starts only then.
    Tessera::File::Manager::Init([&] { ready = true; });
    Check(FramesUntil([&] { return ready; }, std::chrono::seconds(5)), "the file manager did not start");
    // Empty means no answer yet, false a refusal and true a success. The check below tests for a
    // value before reading it, so a timeout and a refusal both end in the same error.
    std::optional<bool> registered;
    Tessera::Store::DeviceIdentifier::Instance().FetchData([&](bool ok, auto, auto) { registered = ok; });
    Check(FramesUntil([&] { return registered.has_value(); }, std::chrono::seconds(10)) && *registered,
          "the device did not register");

    auto& engine = engine::Engine::the();
    engine.ResetScene();
    auto canvas = engine::ParseNodeTree(R"(
root:
  name: Canvas
  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}
  components: [{type: Canvas}]
)",
                                        "bench");
    engine::Node& root = engine.scene().root().AddChild(std::move(canvas));
    engine::Node* movies = engine::InstantiateTemplate("Boot/Movies/Movies", root);
    Check(movies != nullptr, "the movie template did not load");
    screen_ = movies->GetComponent<Tessera::Movies::ScreenController>();
    Frame();
    movies->localPosition = {0, 0, 0};
    bool shown = false;
    screen_->Show([&] { shown = true; });
    Check(FramesUntil([&] { return shown; }, std::chrono::seconds(10)), "the list did not show");
    for (int i = 0; i < 30; ++i) Frame();  // the overlay has gone and the row pictures are in
  }

  // Takes things down from the top: the scene first, then the backends and the platform services,
  // and last the folder that held the cache and the config. The server is a member, so it still
  // runs until this body is done.
  ~MoviePage() {
    engine::Engine::the().ResetScene();
    backends_.reset();
    engine::Push::uninstall();
    engine::OnlineMonitor::uninstall();
    engine::Device::uninstall();
    Tessera::ConfigProvider::SetSourceFile("");
    fs::remove_all(work_);
  }

  // Taps the row showing `title`.
  void TapRow(const std::string& title) {
    // Rows are matched by title and children without a ListNode are passed over. Layout runs first
    // so that the centre is computed from current positions. No frame runs in here, so the caller
    // has to run the frames that follow the tap.
    engine::Node* content = screen_->node().Find("ListView/ScrollView/Content");
    for (const auto& row : content->children()) {
      auto* node = row->GetComponent<Tessera::Movies::ListView::ListNode>();
      if (!node || node->ListItem().title != title) continue;
      engine::Engine::the().RunLayout();
      auto at = engine::automation::CentreOf(*row->Find("TouchArea"));
      engine::input::PointerDown(at);
      engine::input::PointerUp(at);
      return;
    }
    Check(false, "no row " + title);
  }
  // Waits a fixed 20 frames, about a third of a second, and does not check that the list is back;
  // a slower return would need more.
  void BackToList() {
    screen_->OnBackButton();
    for (int i = 0; i < 20; ++i) Frame();
  }
  fs::path CacheFile(const std::string& relative) const { return work_ / "cache" / relative; }
  tessera::app::Backends& backends() { return *backends_; }

  // No caller here catches the exception, so a failed set-up ends the run instead of skipping one
  // benchmark.
  static void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
  }

 private:
  fs::path work_;
  // Built before the constructor body, which writes its addresses into the config.
  Tessera::Testing::ReferenceServer server_;
  std::unique_ptr<tessera::app::Backends> backends_;
  // Not owned: it belongs to the scene and is invalid after ResetScene().
  Tessera::Movies::ScreenController* screen_ = nullptr;
};

// The page over `content`, kept from one benchmark to the next while the
// content is the same; main() lets it go before the program ends.
std::unique_ptr<MoviePage> page;

// The old page must be gone before the new one is built, since both use the same folder and its
// destructor would delete that folder and uninstall the new services. A plain assignment would
// build first and destroy second.
MoviePage& PageFor(const fs::path& content) {
  static fs::path served;
  if (!page || served != content) {
    page.reset();  // one set of platform services at a time
    page = std::make_unique<MoviePage>(content);
    served = content;
  }
  return *page;
}

// Has to be the title of movie 5 in the demo content, because that is the file RowToFirstPicture
// places or removes.
constexpr const char* kStreamedTitle = "アコースティック・セッション";

// Whether the movie's file is in the cache decides the source. The counted log text names the
// expected scheme, so playing from the wrong source ends in a timeout, not in a misleading time.
void RowToFirstPicture(benchmark::State& state, bool downloaded) {
  MoviePage& page = PageFor(fs::path(TESSERA_SOURCE_DIR) / "server/demo");
  const fs::path file = page.CacheFile("Movie/5/movie.mp4");
  std::error_code ignored;
  if (downloaded) {
    fs::create_directories(file.parent_path());
    fs::copy_file(fs::path(TESSERA_SOURCE_DIR) / "server/demo/movies/5/movie.mp4", file,
                  fs::copy_options::overwrite_existing);
  } else {
    fs::remove(file, ignored);
  }
  LineCounter pictures(downloaded ? "first picture of file://" : "first picture of http://");
  for (auto _ : state) {
    // Only a picture logged after this point counts: with one already seen, the wait is for the
    // second.
    const int before = pictures.count();
    auto start = Clock::now();
    page.TapRow(kStreamedTitle);
    if (!FramesUntil([&] { return pictures.count() > before; }, std::chrono::seconds(10))) {
      state.SkipWithError("no first picture within 10 s");
      break;
    }
    // Set before going back to the list, so the return is not part of the reported time. The value
    // is in seconds.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    page.BackToList();
  }
  // Also reached after a timeout, because the loop breaks instead of returning, so no copy is left
  // for the next run.
  fs::remove(file, ignored);
}

void BM_RowToFirstPicture_Streamed(benchmark::State& state) { RowToFirstPicture(state, false); }
void BM_RowToFirstPicture_Downloaded(benchmark::State& state) { RowToFirstPicture(state, true); }

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void BM_HdPageFrames(benchmark::State& state) {
  const char* content = std::getenv("TESSERA_BENCH_HD_CONTENT");
  if (!content) {
    state.SkipWithError("TESSERA_BENCH_HD_CONTENT is not set (bench/movies/run.sh sets it)");
    return;
  }
  MoviePage& page = PageFor(content);
  auto& engine = engine::Engine::the();
  auto* renderer = page.backends().renderer.get();
  LineCounter pictures("first picture of http://");
  for (auto _ : state) {
    page.TapRow("HD 1280x720");
    // Comparing with zero is enough because the counter is new and the benchmark is registered for
    // one iteration.
    if (!FramesUntil([&] { return pictures.count() > 0; }, std::chrono::seconds(15))) {
      state.SkipWithError("the HD stream did not start");
      return;
    }
    // The draw is timed on its own: the frame runs without its render hook.
    engine.SetHook(engine::Phase::Render, nullptr);
    std::vector<double> work, draw;
    // The run is bounded by time, not by frames: at full pace it gives about 600 samples, and
    // fewer when frames overrun, which the frames counter shows.
    auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      auto start = Clock::now();
      engine.Frame(kFrameSeconds);
      auto worked = Clock::now();
      renderer->Draw(engine.scene());
      auto drawn = Clock::now();
      work.push_back(Ms(worked - start));
      draw.push_back(Ms(drawn - worked));
      // Sleeps for what work and draw together have left of the frame, the same pacing as Frame().
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(kFrameSeconds)));
    }
    // Puts drawing back into the engine's frame for whatever runs next on this page. The renderer
    // is captured by value because the local variable ends with this function.
    engine.SetHook(engine::Phase::Render, [renderer] { renderer->Draw(engine::Engine::the().scene()); });
    state.counters["frames"] = double(work.size());
    state.counters["work_p50_ms"] = Percentile(work, 0.5);
    state.counters["work_p99_ms"] = Percentile(work, 0.99);
    state.counters["work_max_ms"] = Percentile(work, 1.0);
    state.counters["draw_p50_ms"] = Percentile(draw, 0.5);
    state.counters["draw_p99_ms"] = Percentile(draw, 0.99);
  }
}

}  // namespace

// Each repetition calls the function afresh, so the cached file is set up again for each of the
// ten samples.
BENCHMARK(BM_RowToFirstPicture_Streamed)->Iterations(1)->Repetitions(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowToFirstPicture_Downloaded)->Iterations(1)->Repetitions(10)->UseManualTime()->Unit(benchmark::kMillisecond);
// The time reported here covers the stream's start and the whole 10 s; the figures to read are the
// counters.
BENCHMARK(BM_HdPageFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Removes the flags it knows from argv; anything left over stops the program before a page is
  // built.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // The scene, the players and the server go while the engine and the log still exist.
  page.reset();
  benchmark::Shutdown();
  return 0;
}
