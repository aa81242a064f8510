// Audio output on SDL2_mixer with real clips: decoding in the background,
// playing, pausing and seeking in real time, and the spectrum of what plays.

#include "media_test_support.h"
#include "platform/audio.h"
#include "platform/sdlaudio/sdl_audio.h"
#include "platform/sdlaudio/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::audio::Clip;
using engine::audio::kSpectrumBins;
using engine::audio::kSpectrumWindow;
using engine::audio::LoadState;
using engine::audio::Output;
using engine::audio::Source;
using media_test::WaitFor;

// On a tie the lowest bin wins, so a spectrum of zeros gives bin 0. A peak alone therefore doesn't
// show that there was sound; the callers check a magnitude as well.
int PeakBin(const engine::audio::Spectrum& spectrum) {
  return static_cast<int>(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
}

TEST(SpectrumAnalyser, SineOnABinGivesTheUnscaledHammingMagnitude) {
  constexpr int kBin = 64;
  std::array<float, kSpectrumWindow> samples;
  double windowSum = 0;
  for (int n = 0; n < kSpectrumWindow; ++n) {
    // Exactly 64 cycles fit the window, so the tone sits on the centre of bin 64 and its peak
    // isn't shared with a neighbour.
    samples[n] = static_cast<float>(std::sin(2 * std::numbers::pi * kBin * n / kSpectrumWindow));
    // The divisor is the window length less one, so both ends weigh 0.08. The cosines add up to 1
    // over the window, which makes the sum 0.54 * N - 0.46: for 2048 samples 1105.46, and a peak
    // of about 552.7.
    windowSum += 0.54 - 0.46 * std::cos(2 * std::numbers::pi * n / (kSpectrumWindow - 1));
  }
  engine::audio::SpectrumAnalyser analyser;
  const auto spectrum = analyser.Analyse(samples);

  EXPECT_EQ(PeakBin(spectrum), kBin);
  // A unit sine on a bin carries half the window's sum; a rectangular window
  // would give kSpectrumWindow / 2, a scaled result something near 1.
  EXPECT_NEAR(spectrum[kBin], windowSum / 2, 1.0);
  // A Hamming window spreads a tone about two bins to each side. Bin 72 lies well outside that, so
  // this measures leakage and not the width of the peak.
  EXPECT_LT(spectrum[kBin + 8], spectrum[kBin] / 1000);
}

// Comparing with exact zero is fine here: a window and a transform of zeros stay zero. A decibel
// scale or a noise floor in the result would fail.
TEST(SpectrumAnalyser, SilenceIsFlatZero) {
  std::array<float, kSpectrumWindow> silence{};
  engine::audio::SpectrumAnalyser analyser;
  const auto spectrum = analyser.Analyse(silence);
  EXPECT_TRUE(std::all_of(spectrum.begin(), spectrum.end(), [](float v) { return v == 0; }));
}

class AudioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The output belongs to the process and nothing here removes it, so a repeated run in the same
    // process keeps the one already open.
    if (!Output::installed()) Output::install(engine::audio::OpenSdlAudio());
  }

  // Using a name twice in one test overwrites the earlier file, hence the parameter for tests that
  // need two clips.
  std::shared_ptr<Clip> LoadTone(double frequencyHz, double seconds, const std::string& name = "tone.wav") {
    const auto file = _dir / name;
    media_test::WriteToneWav(file, frequencyHz, seconds);
    return LoadAndWait(file);
  }

  // Failed ends the wait just as Loaded does, so bad files can use this too. The result of the
  // wait is dropped: after five seconds the clip may still be loading, and the caller has to check
  // its state.
  static std::shared_ptr<Clip> LoadAndWait(const std::filesystem::path& file) {
    auto clip = Output::the().LoadClip(file);
    WaitFor([&] { return clip->State() != LoadState::Loading; }, 5s);
    return clip;
  }

  media_test::TempDir _dir;
};

TEST_F(AudioTest, ClipDecodesInTheBackgroundAndKnowsItsLength) {
  const auto file = _dir / "tone.wav";
  media_test::WriteToneWav(file, 1000, 1.0);
  auto clip = Output::the().LoadClip(file);
  EXPECT_EQ(clip->Path(), file);

  // A failed clip would run out the five seconds here, since this waits for Loaded alone.
  ASSERT_TRUE(WaitFor([&] { return clip->State() == LoadState::Loaded; }, 5s));
  EXPECT_NEAR(clip->LengthSeconds(), 1.0, 0.01);
}

TEST_F(AudioTest, BadFileFailsWithOneLogLine) {
  struct Case {
    const char* name;
    std::string content;
    bool write;  // false: the file does not exist
  };
  const Case cases[] = {
      {"missing.wav", "", false},
      {"empty.wav", "", true},
      {"garbage.mp3", std::string(4096, '\x5a'), true},
      {"truncated.wav", "RIFF\x24\x00\x00\x00WAVEfmt ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = _dir / c.name;
    if (c.write) std::ofstream(file, std::ios::binary) << c.content;
    // A new capture in each round, made before the load starts, so the count below covers this
    // case's lines and no earlier ones.
    media_test::LogCapture log;
    auto clip = LoadAndWait(file);

    EXPECT_EQ(clip->State(), LoadState::Failed);
    EXPECT_EQ(clip->LengthSeconds(), 0);
    const auto problems = log.Problems();
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(c.name), std::string::npos) << problems[0];

    auto source = Output::the().CreateSource();
    source->SetClip(clip);
    // Play on a failed clip is accepted but must not leave the source playing.
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
  }
}

TEST_F(AudioTest, PositionAdvancesWhilePlayingAndHoldsWhilePaused) {
  auto clip = LoadTone(1000, 1.0);
  ASSERT_EQ(clip->State(), LoadState::Loaded);
  auto source = Output::the().CreateSource();
  source->SetClip(clip);
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(source->PositionSeconds(), 0);

  source->Play();
  EXPECT_TRUE(source->IsPlaying());
  ASSERT_TRUE(WaitFor([&] { return source->PositionSeconds() >= 0.2; }, 2s));

  source->Pause();
  EXPECT_FALSE(source->IsPlaying());
  const double paused = source->PositionSeconds();
  EXPECT_GE(paused, 0.2);
  // The clip lasts one second, so this shows the pause took hold in the middle and not at the end.
  EXPECT_LT(paused, 0.9);
  std::this_thread::sleep_for(200ms);
  // Compared exactly: a paused position has to stand still, not just move slowly.
  EXPECT_EQ(source->PositionSeconds(), paused);

  // Playing again goes on from where it paused, not from the start.
  source->Play();
  ASSERT_TRUE(WaitFor([&] { return source->PositionSeconds() > paused + 0.05; }, 2s));
  // Paused at 0.2, the wait ends just past 0.25 and anything from 0.7 on fails, so a jump ahead is
  // caught.
  EXPECT_LT(source->PositionSeconds(), paused + 0.5);
}

TEST_F(AudioTest, SeekStopAndTheEndOfTheClip) {
  auto clip = LoadTone(1000, 1.0);
  ASSERT_EQ(clip->State(), LoadState::Loaded);
  auto source = Output::the().CreateSource();
  source->SetClip(clip);

  // Set before playing: the position is kept for the next Play, and clamped.
  source->SetPositionSeconds(0.5);
  EXPECT_NEAR(source->PositionSeconds(), 0.5, 1e-3);
  source->SetPositionSeconds(-3);
  EXPECT_EQ(source->PositionSeconds(), 0);
  // Leaves 0.2 seconds to play, so the end comes well inside the two-second limit.
  source->SetPositionSeconds(0.8);
  source->Play();
  ASSERT_TRUE(WaitFor([&] { return !source->IsPlaying(); }, 2s)) << "the clip never ended";
  // The position stays at the end instead of going back to 0. This also catches a Play that did
  // nothing: the wait would pass at once with the position still at 0.8.
  EXPECT_NEAR(source->PositionSeconds(), clip->LengthSeconds(), 1e-3);

  // After the end, Play starts over.
  source->Play();
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_LT(source->PositionSeconds(), 0.5);

  // A seek while playing goes on playing from the new place.
  source->SetPositionSeconds(0.6);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_GE(source->PositionSeconds(), 0.6);

  source->Stop();
  EXPECT_FALSE(source->IsPlaying());
  // Unlike Pause, Stop gives up the position.
  EXPECT_EQ(source->PositionSeconds(), 0);
}

TEST_F(AudioTest, SeveralSourcesPlayAtOnce) {
  auto music = Output::the().CreateSource();
  auto effect = Output::the().CreateSource();
  music->SetClip(LoadTone(440, 1.0, "music.wav"));
  effect->SetClip(LoadTone(2000, 1.0, "effect.wav"));
  music->Play();
  effect->Play();
  ASSERT_TRUE(WaitFor([&] { return music->PositionSeconds() > 0.2 && effect->PositionSeconds() > 0.2; }, 2s));
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_TRUE(effect->IsPlaying());

  effect->Stop();
  // Taken after the effect was stopped, so the advance below can't come from the time when both
  // were playing.
  const double musicBefore = music->PositionSeconds();
  ASSERT_TRUE(WaitFor([&] { return music->PositionSeconds() > musicBefore + 0.1; }, 2s));
  EXPECT_EQ(effect->PositionSeconds(), 0);
}

TEST_F(AudioTest, SpectrumOfAToneGivesItsBin) {
  const double rate = Output::the().SampleRate();
  for (double frequency : {1000.0, 4000.0}) {
    SCOPED_TRACE(frequency);
    auto source = Output::the().CreateSource();
    source->SetClip(LoadTone(frequency, 1.0));
    source->Play();
    // A full window of the tone has been played once 2048 samples went by.
    ASSERT_TRUE(WaitFor([&] { return source->PositionSeconds() > 0.15; }, 2s));
    const auto spectrum = source->GetSpectrum();
    // Bins are spaced by the output's rate, not the file's. With a 2048-sample window, 1000 Hz
    // falls at 46.4 and so in bin 46 at 44100 Hz, but at 42.7 and so in bin 43 at 48000 Hz.
    const int expectedBin = static_cast<int>(std::lround(frequency * kSpectrumWindow / rate));
    EXPECT_EQ(PeakBin(spectrum), expectedBin);
    // The tone has half amplitude, so at full volume and on the centre of a 2048-sample window's
    // bin it would reach about 276. A scaled spectrum would stay far below 100.
    EXPECT_GT(spectrum[expectedBin], 100.0f) << "magnitudes are expected unscaled";

    source->Pause();
    // A paused source reports silence, not the last window it played.
    const auto paused = source->GetSpectrum();
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float v) { return v == 0; }));
  }
}

}  // namespace
