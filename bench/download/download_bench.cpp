// A batch of 200 content files of 64 KB downloaded by File::Manager from the
// reference server on 127.0.0.1, with the main loop running at 60 frames a
// second as in the app (the HTTP client is pumped once a frame, the batch is
// checked every 1000 ms). bench/download/run.sh puts curl's time beside it.
//
// TESSERA_BENCH_CONTENT=DIR keeps the generated content folder there (run.sh
// serves the same folder to curl); otherwise a temporary folder is used.

#include "api/DeviceIdentifier.h"
#include "core/ConfigProvider.h"
#include "platform/curl/curl_client.h"
#include "platform/device.h"
#include "platform/engine/engine.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "server/testing/reference_server.h"
#include "store/FileManager.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
constexpr int kGalleryItems = 100;  // an image and a thumbnail each: 200 files
constexpr size_t kFileBytes = 64 * 1024;

class BenchDevice final : public engine::Device {
 public:
  // Puts the cache inside the benchmark's temporary folder, which World removes at the end.
  explicit BenchDevice(fs::path cache) : cache_(std::move(cache)) {}
  fs::path TemporaryCacheDirectory() const override { return cache_; }
  engine::SystemLanguage Language() const override { return engine::SystemLanguage::Japanese; }
  engine::RuntimePlatform Platform() const override { return engine::RuntimePlatform::LinuxDesktop; }
  bool IsDevelopmentBuild() const override { return true; }

 private:
  fs::path cache_;
};

void Write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A content folder whose gallery holds 200 files of incompressible bytes.
void MakeContent(const fs::path& folder) {
  // Wipes whatever the folder held, also one named by TESSERA_BENCH_CONTENT, so that directory
  // must hold nothing worth keeping.
  fs::remove_all(folder);
  Write(folder / "site.yml", "app_id: 1\nname: Bench\nfile_prefix: bench\n");
  // The fixed seed gives the same bytes in every run, so runs can be compared.
  std::mt19937_64 random(42);
  std::string bytes(kFileBytes, '\0');
  for (int id = 1; id <= kGalleryItems; ++id) {
    fs::path item = folder / "gallery" / std::to_string(id);
    Write(item / "item.yml", fmt::format("desc: \"bench {}\"\nwidth: 480\nheight: 320\nimage: image.jpg\n"
                                         "thumb: thumb.jpg\npublish_at: \"2024-01-01 00:00:00\"\n", id));
    for (const char* name : {"image.jpg", "thumb.jpg"}) {
      for (auto& b : bytes) b = static_cast<char>(random());
      Write(item / name, bytes);
    }
  }
}

// Runs the main loop at 60 frames a second until `done` holds.
void RunFramesUntil(const bool& done) {
  constexpr auto kFrame = std::chrono::microseconds(16667);
  auto next = std::chrono::steady_clock::now();
  // `done` refers to the caller's flag, which a callback sets while frames run. There is no time
  // limit.
  while (!done) {
    engine::Engine::the().Frame(1.0 / 60.0);
    // Counted from the last deadline, not from now: after a frame of 20 ms the next starts at once
    // and has about 13.3 ms until its own deadline.
    next += kFrame;
    std::this_thread::sleep_until(next);
  }
}

// Everything the downloads need, set up in order: content before the server that serves it, device
// and HTTP client before the file manager, and a registered device before the first batch.
struct World {
  World() {
    const char* kept = std::getenv("TESSERA_BENCH_CONTENT");
    temp = fs::temp_directory_path() / fmt::format("tessera-download-bench-{}", ::getpid());
    content = kept ? fs::path(kept) : temp / "content";
    cache = temp / "cache";
    fs::create_directories(cache);
    MakeContent(content);
    server = std::make_unique<Tessera::Testing::ReferenceServer>(content);

    engine::log::SetLevel(std::getenv("TESSERA_BENCH_LOG") ? engine::log::Level::Debug : engine::log::Level::Warning);
    engine::Device::install(std::make_unique<BenchDevice>(cache));
    engine::http::Client::install(engine::curl::CreateClient());
    engine::Engine::the().SetHook(engine::Phase::Http, [] { engine::http::Client::the().Pump(); });
    // Doubled braces come out as single ones in the YAML. Release, staging and debug all name the
    // same local server, so the choice between them makes no difference.
    Write(temp / "resources" / "config.yml",
          fmt::format("app: {{Id: 1}}\nenv:\n  RequestTimeout: 30\n  ApiVer: {2}\n  DeviceIdentifierFileName: token.txt\n"
                      "  urls:\n    api: {{release: \"{0}\", staging: \"{0}\", debug: \"{0}\"}}\n"
                      "    monitor: {{release: \"{1}\", staging: \"{1}\", debug: \"{1}\"}}\n",
                      server->ApiUrl(), server->MonitorUrl(), server->ApiVer()));
    engine::resources::SetRoot(temp / "resources");
    Tessera::ConfigProvider::Load();

    bool ready = false;
    Tessera::File::Manager::Init([&] { ready = true; });
    RunFramesUntil(ready);
    bool registered = false;
    Tessera::Request::DeviceIdentifier().Fetch([&](bool ok, auto, auto, auto) {
      // Without this a failed registration would leave the loop below waiting forever.
      if (!ok) std::abort();
      registered = true;
    });
    RunFramesUntil(registered);

    // The leading "bench" is the file_prefix written to site.yml, as in
    // "bench/gallery/1/image.jpg".
    for (int id = 1; id <= kGalleryItems; ++id)
      for (const char* name : {"image.jpg", "thumb.jpg"}) files.push_back(fmt::format("bench/gallery/{}/{}", id, name));
  }
  ~World() {
    // The server goes before the folder it serves. A content folder named by the environment lies
    // outside `temp` and stays, unless it was placed in there.
    server.reset();
    fs::remove_all(temp);
  }

  fs::path temp, content, cache;
  std::unique_ptr<Tessera::Testing::ReferenceServer> server;
  std::vector<std::string> files;
};

void BM_DownloadBatchOf200Files64KB(benchmark::State& state) {
  // Built on the first call and shared by the later repetitions; the setup is outside the timed
  // loop.
  static World world;
  for (auto _ : state) {
    // Clears the cached gallery before the batch. This is inside the timed loop, so its cost
    // counts too.
    fs::remove_all(world.cache / "gallery");
    bool done = false;
    Tessera::File::Manager::DownloadFiles(world.files, [&] { done = true; });
    RunFramesUntil(done);
  }
  size_t present = 0;
  for (const auto& file : world.files) {
    std::error_code missing;
    // For a missing file file_size sets the error code and returns the largest value instead of
    // throwing, so missing and cut-off files both fail the comparison.
    present += fs::file_size(*Tessera::File::Manager::LocalPath(file), missing) == kFileBytes;
  }
  state.counters["arrived"] = static_cast<double>(present);
  if (present != world.files.size()) state.SkipWithError("not every file arrived whole");
  // One iteration of 200 files of 65,536 bytes makes 13,107,200 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * world.files.size() * kFileBytes));
}
// Real time, because the main thread sleeps between frames and its CPU time would leave the
// waiting out. Each repetition is one batch, and five of them show the spread.
BENCHMARK(BM_DownloadBatchOf200Files64KB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace
