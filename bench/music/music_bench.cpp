// The music screen as it runs in the app: the real screen template with the
// player view and its spectrum bars up while a song plays on the desktop
// background player (SDL2_mixer, the dummy driver without a sound device),
// the catalog from a fixture server, drawn by the software renderer.
//
//   BM_FrameWithThePlayerUp: 600 frames; the engine's phases of each frame
//     (input to layout: everything but the draw) and the software draw apart,
//     mean and 99th percentile of each. Goal: engine phases at most 4 ms.
//   BM_TapOnACachedSongToItsFirstBuffer: from the tap on a song row until the
//     output has taken the first buffer of the song (20 taps), frames at 60 a
//     second. Goal: under 50 ms.

#include "core/ConfigProvider.h"
#include "core/Localize.h"
#include "music/Manager.h"
#include "music/ScreenController.h"
#include "platform/curl/curl_client.h"
#include "platform/desktop/preferences.h"
#include "platform/desktop_music/desktop_music_player.h"
#include "platform/device.h"
#include "platform/engine/automation.h"
#include "platform/engine/input.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdlaudio/sdl_audio.h"
#include "store/FileManager.h"
#include "tests/media/media_test_support.h"
#include "tests/filemanager/cache_test_support.h"
#include "tests/music/music_scene.h"
#include "tests/support/fixture_server.h"
#include "tests/support/harness.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <numeric>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

void Write(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double mean, p99;
};
Figures Summary(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {std::accumulate(values.begin(), values.end(), 0.0) / values.size(),
          values[std::min(values.size() - 1, values.size() * 99 / 100)]};
}

// The app's services and the music screen with a 30 s song of album 1 playing.
class MusicScreen {
 public:
  MusicScreen() {
    engine::log::SetConsole(false);
    const fs::path cache = dir_.Path() / "cache";
    fs::create_directories(cache);
    engine::Device::install(std::make_unique<Tessera::Test::TestDevice>(cache));
    engine::http::Client::install(engine::curl::CreateClient());
    engine::Engine::the().SetHook(engine::Phase::Http, [] { engine::http::Client::the().Pump(); });
    engine::sdl::InstallSdlImageDecoder();
    fonts_ = &engine::sdl::InstallFontMetrics();
    engine::Preferences::install(std::make_unique<engine::DesktopPreferences>(dir_.Path() / "config"));
    if (!engine::audio::Output::installed()) engine::audio::Output::install(engine::audio::OpenSdlAudio());
    player_ = &engine::MusicPlayer::install(std::make_unique<engine::DesktopMusicPlayer>(cache, engine::audio::Output::the()));

    Configure();
    Tessera::Localize::Init();
    CatalogWithCachedSongs(cache);
    bool ready = false;
    Tessera::File::Manager::Init([&] { ready = true; });
    h_.RunUntil([&] { return ready; }, 200);
    Write(cache / "device_identifier.txt", "\xEF\xBB\xBF" "bench-token");
    Tessera::Sound::Manager::Init();
    h_.RunUntil([] { return Tessera::Sound::Manager::IsInitialized(); }, 200);

    BuildScene();
    bool shown = false;
    screen_->Show([&] { shown = true; });
    h_.AwaitBackground([&] { return shown; }, 15s);
    h_.RunFrames(12);
    Tap("GroupNode_1");
    Tap("ItemNode_11");
    h_.AwaitBackground([&] { return player_->getCurrentTime() > 0; }, 5s);
    h_.RunFrames(12);
    Tap("NowPlaying");
    display_ = std::make_unique<engine::sdl::HeadlessDisplay>();
    renderer_ = std::make_unique<engine::sdl::SceneRenderer>(display_->renderer(), *fonts_);
  }

  ~MusicScreen() {
    renderer_.reset();
    display_.reset();
    h_.engine().ResetScene();
    Tessera::Sound::Manager::Reset();
    engine::MusicPlayer::uninstall();
    engine::Preferences::uninstall();
    engine::http::Client::uninstall();
    engine::FontMetrics::uninstall();
  }

  bool Ready() const {
    auto* view = h_.Find("PlayerView")->GetComponent<Tessera::Musics::PlayerView::Controller>();
    return view->IsRestoreView && player_->isPlaying();
  }

  // One frame on the real clock: the engine's phases, then the draw.
  std::pair<double, double> Frame() {
    const auto start = Clock::now();
    h_.engine().Frame(1.0 / 60);
    const auto drawn = Clock::now();
    renderer_->Draw(h_.engine().scene());
    return {Milliseconds(drawn - start), Milliseconds(Clock::now() - drawn)};
  }

  // A tap, then the frames of the slide it starts.
  void Tap(const std::string& path, int frames = 40) {
    h_.Tap(path);
    h_.RunFrames(frames);
  }
  void ClosePlayer() {
    screen_->BackOneLevel();
    h_.RunFrames(40);
  }
  // From the tap on the row until the output has played from the song. The
  // frames follow at 60 a second, as in the app, the first right at the tap.
  double TapToFirstBuffer(const std::string& row) {
    player_->stop();
    h_.RunFrames(2);
    h_.engine().RunLayout();
    auto* node = engine::automation::FindOnScreen(row);
    if (!node) return -1;
    const auto at = engine::automation::CentreOf(*node);
    const auto start = Clock::now();
    engine::input::PointerDown(at);
    engine::input::PointerUp(at);
    auto nextFrame = start;
    while (player_->getCurrentTime() == 0) {
      const auto now = Clock::now();
      if (now - start > 5s) return -1;
      if (now >= nextFrame) {
        h_.engine().Frame(1.0 / 60);
        nextFrame += std::chrono::microseconds(16667);
      }
      std::this_thread::sleep_for(200us);
    }
    const double ms = Milliseconds(Clock::now() - start);
    h_.RunFrames(12);  // the loading overlay fades out
    return ms;
  }

 private:
  void Configure() {
    const std::string yaml = fmt::format(R"(app: {{Name: Tessera, ApiName: tessera, Id: 1}}
env:
  RequestTimeout: 5
  ApiVer: v1
  IsStaging: false
  DeviceIdentifierFileName: device_identifier.txt
  MusicsListFileName: musics_list.json
  urls:
    api: {{release: "{0}", staging: "{0}", debug: "{0}"}}
    monitor: {{release: "{1}", staging: "{1}", debug: "{1}"}}
)",
                                         server_.Url("/api/"), server_.Url("/status"));
    Write(dir_.Path() / "config.yml", yaml);
    Tessera::ConfigProvider::SetSourceFile((dir_.Path() / "config.yml").string());
    Tessera::ConfigProvider::Load();
  }

  // Three albums of five 30 s songs, all in the cache, and their covers.
  void CatalogWithCachedSongs(const fs::path& cache) {
    std::vector<std::string> albums;
    for (int album = 1; album <= 3; ++album) {
      fs::create_directories(cache / fmt::format("musics/{}", album));
      std::vector<std::string> songs;
      for (int k = 0; k < 5; ++k) {
        const int id = album * 10 + k + 1;
        media_test::WriteToneWav(cache / fmt::format("musics/{}/{}.wav", album, id), 220.0 * (k + 1), 30);
        songs.push_back(fmt::format(R"({{"id": {0}, "title": "Song {0}", "music_id": {1}, "order": {2}, "total": 5,)"
                                    R"( "fraction": "{3}/5", "files": [{{"filepath": "app/musics/{1}/{0}.wav"}}]}})",
                                    id, album, k, k + 1));
      }
      fs::copy_file(TESSERA_SOURCE_DIR "/resources/images/playlist.png", cache / fmt::format("musics/{}/cover.png", album),
                    fs::copy_options::overwrite_existing);
      albums.push_back(fmt::format(R"({{"id": {0}, "title": "Album {0}", "artist": "Artist", "type": "Album", "songs": 5,)"
                                   R"( "files": [{{"filepath": "app/musics/{0}/cover.png"}}], "items": [{1}]}})",
                                   album, fmt::join(songs, ", ")));
    }
    server_.Route("GET", "/status", {.body = "{}"});
    server_.Route("GET", "/api/v1/musics", {.body = fmt::format("[{}]", fmt::join(albums, ", "))});
  }

  void BuildScene() {
    screen_ = Tessera::Test::BuildMusicScene(h_);
    h_.RunFrames(2);
  }

  media_test::TempDir dir_;
  Tessera::Test::FixtureServer server_;
  tessera::testing::Harness h_;
  engine::sdl::SdlFontMetrics* fonts_ = nullptr;
  engine::DesktopMusicPlayer* player_ = nullptr;
  Tessera::Musics::ScreenController* screen_ = nullptr;
  std::unique_ptr<engine::sdl::HeadlessDisplay> display_;
  std::unique_ptr<engine::sdl::SceneRenderer> renderer_;
};

// One screen for both benchmarks, as the app has one.
MusicScreen& Screen() {
  static MusicScreen screen;
  return screen;
}

void BM_FrameWithThePlayerUp(benchmark::State& state) {
  MusicScreen& screen = Screen();
  if (!screen.Ready()) {
    state.SkipWithError("the player view did not come up with a song playing");
    return;
  }
  for (auto _ : state) {
    std::vector<double> engine, draw;
    for (int frame = 0; frame < 600; ++frame) {
      auto [phases, drawn] = screen.Frame();
      engine.push_back(phases);
      draw.push_back(drawn);
    }
    const auto e = Summary(engine), d = Summary(draw);
    state.counters["engine_mean_ms"] = e.mean;
    state.counters["engine_p99_ms"] = e.p99;
    state.counters["draw_mean_ms"] = d.mean;
    state.counters["draw_p99_ms"] = d.p99;
  }
}
BENCHMARK(BM_FrameWithThePlayerUp)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TapOnACachedSongToItsFirstBuffer(benchmark::State& state) {
  MusicScreen& screen = Screen();
  screen.ClosePlayer();
  std::vector<double> taps;
  for (auto _ : state) {
    const double ms = screen.TapToFirstBuffer("ItemNode_12");
    if (ms < 0) {
      state.SkipWithError("the song did not start");
      return;
    }
    taps.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["mean_ms"] = Summary(taps).mean;
  state.counters["max_ms"] = *std::max_element(taps.begin(), taps.end());
}
BENCHMARK(BM_TapOnACachedSongToItsFirstBuffer)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
