// The plug-in bridge over the desktop player: GetSpectrums as the visualiser
// calls it every frame while a song plays, and the time from Play of a cached
// song to the first audio buffer the output has taken from it.

#include "music/NativePluginBridge.h"
#include "platform/desktop_music/desktop_music_player.h"
#include "platform/sdlaudio/sdl_audio.h"
#include "tests/media/media_test_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A desktop player installed with one cached 30 s song of album 7.
struct PlayerWithASong {
  PlayerWithASong() {
    if (!engine::audio::Output::installed()) engine::audio::Output::install(engine::audio::OpenSdlAudio());
    std::filesystem::create_directories(cache.Path() / "musics" / "7");
    media_test::WriteToneWav(cache.Path() / "musics" / "7" / "71.wav", 440, 30);
    player = &engine::MusicPlayer::install(
        std::make_unique<engine::DesktopMusicPlayer>(cache.Path(), engine::audio::Output::the()));
    player->setup();
    player->addDataTypeDirName("musics");
    player->addMusicList("7", 0, "71/71.wav", "Song", "Album", "Artist", "1/1", 0);
  }
  ~PlayerWithASong() { engine::MusicPlayer::uninstall(); }

  media_test::TempDir cache;
  engine::DesktopMusicPlayer* player = nullptr;
  Tessera::Sound::Android::PluginBridge bridge;
};

void BM_GetSpectrumsWhilePlaying(benchmark::State& state) {
  PlayerWithASong setup;
  setup.bridge.Play(0);
  if (!media_test::WaitFor([&] { return setup.player->getCurrentTime() > 100; }, 5s)) {
    state.SkipWithError("the song did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(setup.bridge.GetSpectrums());
}
BENCHMARK(BM_GetSpectrumsWhilePlaying)->Unit(benchmark::kMicrosecond);

void BM_PlayOfACachedSongToTheFirstBuffer(benchmark::State& state) {
  PlayerWithASong setup;
  for (auto _ : state) {
    setup.bridge.Stop();
    const auto start = std::chrono::steady_clock::now();
    setup.bridge.Play(0);
    while (setup.player->getCurrentTime() == 0) {
      if (std::chrono::steady_clock::now() - start > 5s) {
        state.SkipWithError("the song did not start");
        return;
      }
      std::this_thread::sleep_for(50us);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_PlayOfACachedSongToTheFirstBuffer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
