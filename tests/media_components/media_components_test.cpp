#include "platform/engine/media/animated_image.h"
#include "platform/engine/media/audio_source.h"
#include "platform/engine/media/video_player.h"
#include "platform/mpv/mpv_video.h"
#include "platform/resources.h"
#include "platform/sdl/sdl_image.h"
#include "platform/sdlaudio/sdl_audio.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>

using tessera::testing::Harness;
using namespace std::chrono_literals;

namespace {

const std::string kMovie = "file://" TESSERA_SOURCE_DIR "/tests/media/fixtures/movie.mp4";

class MediaComponents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::video::VideoBackend::install(engine::video::CreateMpvVideo({.audio = false}));
    engine::sdl::InstallSdlImageDecoder();
  }
  Harness h;
};

// The colour at the centre of the texture shown by `image`.
std::array<int, 3> CentreColour(const engine::RawImage& image) {
  const auto& t = *image.texture;
  size_t at = (size_t(t.height / 2) * size_t(t.width) + size_t(t.width / 2)) * 4;
  return {t.pixels[at], t.pixels[at + 1], t.pixels[at + 2]};
}

}  // namespace

TEST_F(MediaComponents, VideoEventsArriveInOrderAndPicturesReachTheRawImage) {
  auto& node = h.engine().scene().root().CreateChild("Movie");
  auto& raw = node.AddComponent<engine::RawImage>();
  auto& player = node.AddComponent<engine::VideoPlayer>();
  std::vector<std::string> events;
  player.OnReady += [&] { events.push_back("ready"); };
  player.OnFirstFrameReady += [&] {
    events.push_back("first frame");
    ASSERT_TRUE(raw.texture);
    auto rgb = CentreColour(raw);
    EXPECT_GT(rgb[0], 200) << "the first second of the fixture is red";
    EXPECT_LT(rgb[2], 60);
  };
  player.OnEnd += [&] { events.push_back("end"); };
  player.OnError += [&](engine::video::ErrorCode) { events.push_back("error"); };
  player.SetAutoPlay(true);
  player.Load(kMovie);
  ASSERT_TRUE(h.AwaitBackground([&] { return events.size() >= 3; }, 15s));
  EXPECT_EQ(events, (std::vector<std::string>{"ready", "first frame", "end"}));
  auto rgb = CentreColour(raw);
  EXPECT_GT(rgb[2], 200) << "the last picture is blue";
  player.DeleteTexture();
  EXPECT_FALSE(raw.texture);
}

TEST_F(MediaComponents, MissingMovieRaisesTheErrorEventAndTheFrameLoopGoesOn) {
  auto& node = h.engine().scene().root().CreateChild("Movie");
  node.AddComponent<engine::RawImage>();
  auto& player = node.AddComponent<engine::VideoPlayer>();
  int errors = 0;
  player.OnError += [&](engine::video::ErrorCode code) {
    ++errors;
    EXPECT_EQ(code, engine::video::ErrorCode::LoadFailed);
  };
  player.Load("no_such_movie.mp4");
  ASSERT_TRUE(h.AwaitBackground([&] { return errors > 0; }, 10s));
  h.RunFrames(10);
  EXPECT_EQ(errors, 1);
}

TEST_F(MediaComponents, PlayerDestroyedWhilePlayingRaisesNothingMore) {
  auto& node = h.engine().scene().root().CreateChild("Movie");
  node.AddComponent<engine::RawImage>();
  auto& player = node.AddComponent<engine::VideoPlayer>();
  int events = 0;
  player.OnFirstFrameReady += [&] { node.Destroy(); };
  player.OnEnd += [&] { ++events; };
  player.SetAutoPlay(true);
  player.Load(kMovie);
  auto life = player.lifetime();
  ASSERT_TRUE(h.AwaitBackground([&] { return life.expired(); }, 15s));
  h.RunFrames(200);
  EXPECT_EQ(events, 0);
}

TEST_F(MediaComponents, AnimatedImageShowsEveryFrameOfThePackagedLoadingIcon) {
  auto& spinner = h.Build(R"(
root:
  name: Spinner
  components:
    - type: Image
    - type: AnimatedImage
      fields: {fileName: LoadingIcon.gif}
)");
  auto* anim = spinner.GetComponent<engine::AnimatedImage>();
  auto* image = spinner.GetComponent<engine::Image>();
  ASSERT_TRUE(anim->IsPlaying());
  std::set<engine::Texture*> seen;
  for (int i = 0; i < 120; ++i) {
    h.RunFrames(1);
    seen.insert(image->sprite->texture.get());
  }
  EXPECT_EQ(seen.size(), 24u) << "the icon has 24 frames of 40 ms";
  EXPECT_EQ(image->sprite->texture->width, 120);

  int changes = 0;
  engine::Texture* shown = image->sprite->texture.get();
  for (int i = 0; i < 96; ++i) {  // 1.6 s of 60 Hz frames
    h.RunFrames(1);
    if (image->sprite->texture.get() != shown) ++changes;
    shown = image->sprite->texture.get();
  }
  EXPECT_NEAR(changes, 40, 1) << "40 ms a frame, although frames come every 16.7 ms";
}

TEST_F(MediaComponents, AnimatedImageOfAMissingFileShowsNothingAndLogsOneLine) {
  auto& broken = h.Build(R"(
root:
  name: Spinner
  components:
    - type: Image
    - type: AnimatedImage
      fields: {fileName: Missing.gif}
)");
  h.RunFrames(3);
  EXPECT_FALSE(broken.GetComponent<engine::AnimatedImage>()->IsPlaying());
  EXPECT_FALSE(broken.GetComponent<engine::Image>()->sprite);
  EXPECT_EQ(h.log().Count("Missing.gif"), 1u);
}

TEST_F(MediaComponents, AudioSourcePlaysAClipLoadedInTheBackground) {
  if (!engine::audio::Output::installed()) engine::audio::Output::install(engine::audio::OpenSdlAudio());
  // One second of a 440 Hz tone, 16-bit mono WAV.
  auto path = std::filesystem::temp_directory_path() / "tessera_audio_source_test.wav";
  {
    const int rate = 44100, samples = rate;
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    put32(36 + samples * 2);
    out << "WAVEfmt ";
    put32(16), put16(1), put16(1), put32(rate), put32(rate * 2), put16(2), put16(16);
    out << "data";
    put32(samples * 2);
    for (int i = 0; i < samples; ++i) put16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
  }
  auto& source = h.engine().scene().root().CreateChild("BGM").AddComponent<engine::AudioSource>();
  source.LoadClip(path.string());
  source.Play();  // waits for the load
  ASSERT_TRUE(h.AwaitBackground([&] { return source.IsPlaying() && source.Time() > 0.1; }, 10s));
  EXPECT_NEAR(source.ClipLength(), 1.0, 0.01);
  source.Pause();
  double at = source.Time();
  h.AwaitBackground([] { return false; }, 200ms);
  EXPECT_DOUBLE_EQ(source.Time(), at);
  std::filesystem::remove(path);
}
