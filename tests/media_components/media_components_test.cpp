/*
 * Runs the engine's video player, animated image and audio source in a small scene and checks what
 * they show, raise and log. Loading goes on in the background, so a test builds a node, starts the
 * load and lets AwaitBackground run until an event, a sprite or a playback position tells that the
 * result has come in. Pictures are read from the RawImage or Image on the same node as the
 * component. Where something must happen once or not at all, the test runs further frames before
 * it counts. The video backend, image decoder and audio output are installed process-wide, while
 * the harness belongs to one test.
 */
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
  // Runs once before the first test of the suite, so the tests share one video backend, created
  // with its audio off, and one image decoder.
  static void SetUpTestSuite() {
    engine::video::VideoBackend::install(engine::video::CreateMpvVideo({.audio = false}));
    engine::sdl::InstallSdlImageDecoder();
  }
  // gtest makes a new fixture object for each test, so nodes built in one test are not in the
  // scene of the next.
  Harness h;
};

// The colour at the centre of the texture shown by `image`.
std::array<int, 3> CentreColour(const engine::RawImage& image) {
  // The texture must be set, as it is dereferenced without a check.
  const auto& t = *image.texture;
  // Four bytes a pixel and rows without padding: in a 64 x 64 texture the centre starts at byte
  // (32 * 64 + 32) * 4 = 8320.
  size_t at = (size_t(t.height / 2) * size_t(t.width) + size_t(t.width / 2)) * 4;
  return {t.pixels[at], t.pixels[at + 1], t.pixels[at + 2]};
}

// A node showing the packaged animated image `fileName`.
engine::Node& BuildSpinner(Harness& h, const std::string& fileName, bool autoPlay = true) {
  // The name goes into the YAML flow mapping unquoted, so it must hold no comma, brace or other
  // character that YAML reads as syntax.
  return h.Build(R"(
root:
  name: Spinner
  components:
    - type: Image
    - type: AnimatedImage
      fields: {fileName: )" +
                 fileName + ", autoPlay: " + (autoPlay ? "true" : "false") + "}\n");
}

// A 440 Hz tone, 16-bit mono WAV, in the temporary folder; the audio output is
// installed for it.
std::filesystem::path WriteToneWav(const std::string& fileName, int seconds = 1) {
  // A second tone in the same process reuses the output that the first one installed.
  if (!engine::audio::Output::installed()) engine::audio::Output::install(engine::audio::OpenSdlAudio());
  auto path = std::filesystem::temp_directory_path() / fileName;
  const int rate = 44100, samples = rate * seconds;
  std::ofstream out(path, std::ios::binary);
  // The bytes go out in the host's order, which matches WAV's little-endian fields on a
  // little-endian machine.
  auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  // The RIFF size leaves out the first eight bytes of the file: 36 bytes of header and two a
  // sample, 88236 for one second.
  put32(36 + samples * 2);
  out << "WAVEfmt ";
  // The format chunk: its size of 16, PCM, one channel, the sample rate, the bytes a second
  // (88200), the bytes a sample frame and the bits a sample.
  put32(16), put16(1), put16(1), put32(rate), put32(rate * 2), put16(2), put16(16);
  out << "data";
  put32(samples * 2);
  // The step through int16_t matters: converting a negative double straight to an unsigned type is
  // undefined, while int16_t to uint16_t keeps the bit pattern. The peak of 8000 is about a
  // quarter of full scale.
  for (int i = 0; i < samples; ++i) put16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
  return path;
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
    // A failed ASSERT in a handler returns from the handler only; the test itself goes on.
    ASSERT_TRUE(raw.texture);
    auto rgb = CentreColour(raw);
    EXPECT_GT(rgb[0], 200) << "the first second of the fixture is red";
    EXPECT_LT(rgb[2], 60);
  };
  player.OnEnd += [&] { events.push_back("end"); };
  // Errors go into the same list, so one that comes among the expected events makes the comparison
  // fail.
  player.OnError += [&](engine::video::ErrorCode) { events.push_back("error"); };
  player.SetAutoPlay(true);
  player.Load(kMovie);
  // Any three events end the wait, so a wrong order is reported by the comparison and not as a
  // timeout.
  ASSERT_TRUE(h.AwaitBackground([&] { return events.size() >= 3; }, 15s));
  EXPECT_EQ(events, (std::vector<std::string>{"ready", "first frame", "end"}));
  auto rgb = CentreColour(raw);
  EXPECT_GT(rgb[2], 200) << "the last picture is blue";
  player.DeleteTexture();
  EXPECT_FALSE(raw.texture);
}

TEST_F(MediaComponents, VideoPicturesAreMadeNoLargerThanTheRawImageIsDrawn) {
  struct Case {
    const char* what;
    float side, scale, outputScale;
    int picture;  // the 64 x 64 fixture's side as it arrives
  };
  // The expected side is side * scale * outputScale, capped at the movie's own 64: 32 * 2 * 1
  // gives 64, 64 * 1 * 0.5 gives 32, and 200 is cut to 64.
  const Case cases[] = {
      {"drawn smaller", 32, 1, 1, 32},
      {"scaled up by its node", 32, 2, 1, 64},
      {"drawn larger: never larger than the movie", 200, 1, 1, 64},
      {"on an output of half a pixel a unit", 64, 1, 0.5f, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty scene, so the player of the case before does not play on
    // beside the new one.
    h.engine().ResetScene();
    h.engine().SetOutputScale(c.outputScale);
    auto& node = h.engine().scene().root().CreateChild("Movie");
    node.rect.sizeDelta = {c.side, c.side};
    node.localScale = {c.scale, c.scale, 1};
    auto& raw = node.AddComponent<engine::RawImage>();
    auto& player = node.AddComponent<engine::VideoPlayer>();
    bool shown = false;
    player.OnFirstFrameReady += [&] { shown = true; };
    player.SetAutoPlay(true);
    player.Load(kMovie);
    ASSERT_TRUE(h.AwaitBackground([&] { return shown; }, 15s));
    ASSERT_TRUE(raw.texture);
    EXPECT_EQ(raw.texture->width, c.picture);
    EXPECT_EQ(raw.texture->height, c.picture);
  }
  h.engine().SetOutputScale(1);
}

TEST_F(MediaComponents, VideoPlayerRaisesSeekCompletedForASeekToTheStart) {
  auto& node = h.engine().scene().root().CreateChild("Movie");
  node.AddComponent<engine::RawImage>();
  auto& player = node.AddComponent<engine::VideoPlayer>();
  int seeks = 0;
  // The seek is asked for from inside the player's own event, once a picture is known to be there.
  player.OnFirstFrameReady += [&] { player.SeekTo(0); };
  player.OnSeekCompleted += [&] { ++seeks; };
  player.Load(kMovie);
  ASSERT_TRUE(h.AwaitBackground([&] { return seeks > 0; }, 15s));
  EXPECT_EQ(player.PositionMs(), 0);
  // Twenty more frames give a repeated event for the same seek time to show up in the count.
  h.RunFrames(20);
  EXPECT_EQ(seeks, 1);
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
  // The frames after the failure show that the loop still runs and that the error is not raised
  // again.
  h.RunFrames(10);
  EXPECT_EQ(errors, 1);
}

TEST_F(MediaComponents, PlayerDestroyedWhilePlayingRaisesNothingMore) {
  auto& node = h.engine().scene().root().CreateChild("Movie");
  node.AddComponent<engine::RawImage>();
  auto& player = node.AddComponent<engine::VideoPlayer>();
  int events = 0;
  // The node goes while its player is still raising the event, so the player has to cope with
  // being destroyed from its own handler.
  player.OnFirstFrameReady += [&] { node.Destroy(); };
  player.OnEnd += [&] { ++events; };
  player.SetAutoPlay(true);
  player.Load(kMovie);
  // Taken while the player surely exists: the reference must not be used once the node is
  // destroyed, but this handle can still be asked.
  auto life = player.lifetime();
  ASSERT_TRUE(h.AwaitBackground([&] { return life.expired(); }, 15s));
  h.RunFrames(200);
  EXPECT_EQ(events, 0);
}

TEST_F(MediaComponents, AnimatedImageShowsEveryFrameOfThePackagedLoadingIcon) {
  auto& spinner = BuildSpinner(h, "LoadingIcon.gif");
  auto* anim = spinner.GetComponent<engine::AnimatedImage>();
  auto* image = spinner.GetComponent<engine::Image>();
  EXPECT_FALSE(anim->IsPlaying()) << "the frames are decoded in the background";
  EXPECT_FALSE(image->sprite);
  ASSERT_TRUE(h.AwaitBackground([&] { return anim->IsPlaying(); }, 5s));
  ASSERT_TRUE(image->sprite);
  std::set<engine::Texture*> seen;
  // 120 frames at 60 Hz are 2 s and one round of the icon is 24 * 40 = 960 ms, so it goes round
  // twice. Counting 24 textures and no more also shows that the second round uses the textures of
  // the first.
  for (int i = 0; i < 120; ++i) {
    h.RunFrames(1);
    seen.insert(image->sprite->texture.get());
  }
  EXPECT_EQ(seen.size(), 24u) << "the icon has 24 frames of 40 ms";
  EXPECT_EQ(image->sprite->texture->width, 120);

  int changes = 0;
  engine::Texture* shown = image->sprite->texture.get();
  // 1600 ms / 40 ms gives 40 changes. A player that dropped the time left over at each change
  // would hold every picture for three frames and reach only 96 / 3 = 32.
  for (int i = 0; i < 96; ++i) {  // 1.6 s of 60 Hz frames
    h.RunFrames(1);
    if (image->sprite->texture.get() != shown) ++changes;
    shown = image->sprite->texture.get();
  }
  EXPECT_NEAR(changes, 40, 1) << "40 ms a frame, although frames come every 16.7 ms";
}

TEST_F(MediaComponents, AnimatedImageOfABadFileShowsNothingAndLogsOneLine) {
  // Packaged files come from a root of the test's own, holding a broken icon.
  struct TemporaryRoot {
    // Member initialisers run before the constructor's body, so this keeps the root as it was
    // before SetRoot replaces it.
    std::filesystem::path previous = engine::resources::Root();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tessera_animated_image_test";
    TemporaryRoot() {
      std::filesystem::create_directories(dir / "packaged");
      engine::resources::SetRoot(dir);
    }
    // A destructor also runs when an ASSERT leaves the test early, so later tests get their
    // packaged files back in either case.
    ~TemporaryRoot() {
      engine::resources::SetRoot(previous);
      std::filesystem::remove_all(dir);
    }
  } root;
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // anything loads it.
  std::ofstream(root.dir / "packaged" / "Corrupt.gif", std::ios::binary) << "GIF89a and no picture after the signature";

  for (std::string fileName : {"Missing.gif", "Corrupt.gif"}) {
    SCOPED_TRACE(fileName);
    // Without this the line logged for the first file would count against the second. The first
    // node stays in the scene, so a late line from it would be noticed too.
    h.log().Clear();
    auto& broken = BuildSpinner(h, fileName);
    ASSERT_TRUE(h.AwaitBackground([&] { return h.log().Contains(fileName); }, 5s));
    h.RunFrames(3);
    EXPECT_FALSE(broken.GetComponent<engine::AnimatedImage>()->IsPlaying());
    EXPECT_FALSE(broken.GetComponent<engine::Image>()->sprite);
    EXPECT_EQ(h.log().Lines().size(), 1u) << h.log().All();
  }
}

TEST_F(MediaComponents, AnimatedImagePlaysOnceItsFramesArriveAsLastAskedBeforehand) {
  struct Case {
    const char* name;
    bool autoPlay;
    // Null means that nothing is called between the build and the arrival of the frames.
    void (engine::AnimatedImage::*callBeforeFrames)();
    bool playing;
  };
  const Case cases[] = {
      {"auto play", true, nullptr, true},
      {"no auto play", false, nullptr, false},
      {"Play without auto play", false, &engine::AnimatedImage::Play, true},
      {"Stop with auto play", true, &engine::AnimatedImage::Stop, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& spinner = BuildSpinner(h, "LoadingIcon.gif", c.autoPlay);
    auto* anim = spinner.GetComponent<engine::AnimatedImage>();
    auto* image = spinner.GetComponent<engine::Image>();
    // The call comes before the wait below, while the image is still decoding, so the component
    // has to remember it. The later request wins over autoPlay: Stop leaves an auto-playing image
    // still.
    if (c.callBeforeFrames) (anim->*c.callBeforeFrames)();
    // The wait is for the sprite and not for IsPlaying, since two of the four cases must end up
    // not playing.
    ASSERT_TRUE(h.AwaitBackground([&] { return image->sprite != nullptr; }, 5s)) << "the first frame shows";
    EXPECT_EQ(anim->IsPlaying(), c.playing);
    spinner.Destroy();
  }
}

TEST_F(MediaComponents, AnimatedImageDestroyedBeforeItsFramesArriveIsLeftAlone) {
  auto& spinner = BuildSpinner(h, "LoadingIcon.gif");
  auto life = spinner.GetComponent<engine::AnimatedImage>()->lifetime();
  spinner.Destroy();
  // Destroy has taken full effect by the end of the next frame, which the expired handle confirms
  // before the decode result can matter.
  h.RunFrames(1);
  ASSERT_TRUE(life.expired());
  // Time for the decode to end and its result to be handed over; a continuation
  // that reached the destroyed component would fail here under the sanitizers.
  h.AwaitBackground([] { return false; }, 300ms);
  EXPECT_TRUE(h.log().Lines().empty()) << h.log().All();
}

TEST_F(MediaComponents, AudioSourcePlaysAClipLoadedInTheBackground) {
  auto path = WriteToneWav("tessera_audio_source_test.wav");
  auto& source = h.engine().scene().root().CreateChild("BGM").AddComponent<engine::AudioSource>();
  source.LoadClip(path.string());
  source.Play();  // waits for the load
  // A time past 0.1 s shows that the position really moves on, not merely that the source counts
  // as playing.
  ASSERT_TRUE(h.AwaitBackground([&] { return source.IsPlaying() && source.Time() > 0.1; }, 10s));
  EXPECT_NEAR(source.ClipLength(), 1.0, 0.01);
  source.Pause();
  double at = source.Time();
  // The condition is never true, so the full 200 ms pass. The paused position must then be exactly
  // the same, not just close.
  h.AwaitBackground([] { return false; }, 200ms);
  EXPECT_DOUBLE_EQ(source.Time(), at);
  std::filesystem::remove(path);
}

TEST_F(MediaComponents, AudioSourcePlaysFromAPositionSetWhileTheClipLoads) {
  auto path = WriteToneWav("tessera_audio_source_seek_test.wav");
  // A minute of tone, sixty times the data of the other clip, gives the decoder enough work to
  // hold the short one back.
  auto longPath = WriteToneWav("tessera_audio_source_long_test.wav", 60);
  auto& source = h.engine().scene().root().CreateChild("BGM").AddComponent<engine::AudioSource>();
  // Clips decode one after another: the long one keeps the decoder busy while the position is set.
  auto longClip = engine::audio::Output::the().LoadClip(longPath);
  source.LoadClip(path.string());
  source.SetTime(0.5);
  // Guards the premise: had the clip finished loading already, the test would say nothing about a
  // position set beforehand.
  ASSERT_EQ(source.GetClip()->State(), engine::audio::LoadState::Loading);
  EXPECT_NEAR(source.Time(), 0.5, 1e-3);
  source.Play();
  ASSERT_TRUE(h.AwaitBackground([&] { return source.IsPlaying(); }, 10s));
  EXPECT_GE(source.Time(), 0.5 - 1e-3);
  // The clip lasts 1 s, so the bounds tell a start at 0.5 from one at the beginning and from a
  // position run on towards the end.
  EXPECT_LT(source.Time(), 0.8);
  std::filesystem::remove(path);
  std::filesystem::remove(longPath);
}
