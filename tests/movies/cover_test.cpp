// The movie cover on the real page template, without a movie: its fade and
// auto-hide counted in timer ticks (10 ms frames, so one tick a frame), one
// fade at a time, the play/pause button's states, the slider held by a
// finger, the times, and the page cover's own buttons.

#include "platform/engine/automation.h"
#include "platform/engine/input.h"
#include "tests/movies/movies_test_support.h"

#include <gmock/gmock.h>

namespace Tessera::Test {
namespace {

constexpr double kTick = 0.010;  // one 10 ms timer tick a frame

class CoverTest : public MoviesTest {
 protected:
  // Shows the page without opening a movie, then runs two ticks so that the cover has started; the
  // tests take a started cover for granted.
  void SetUp() override {
    MoviesTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildScreen());
    Page().Show();
    harness_.RunFrames(2, kTick);
    ASSERT_TRUE(Cover().GetIsStarted());
  }

  float Alpha() const { return Cover().node().GetComponent<engine::CanvasGroup>()->alpha; }
  // The alpha after each of the next `ticks` frames.
  std::vector<float> Alphas(int ticks) {
    // The frame runs first and the alpha is read after it, so the first entry is the value one
    // tick from now.
    std::vector<float> alphas;
    for (int i = 0; i < ticks; ++i) {
      harness_.RunFrames(1, kTick);
      alphas.push_back(Alpha());
    }
    return alphas;
  }
  bool Slider() const { return Shown("PageView/ScrollView/Content/VideoNode/Cover/DurationSlider"); }
  // The name is taken as a path below the cover, and the answer is whether that part is shown, not
  // merely whether it exists.
  bool Button(const char* name) const {
    return Shown(std::string("PageView/ScrollView/Content/VideoNode/Cover/") + name);
  }
};

using ::testing::ElementsAre;
using ::testing::FloatEq;

TEST_F(CoverTest, TheCoverFadesInFourTicksAndHidesFifteenHundredMillisecondsAfterTheLastTap) {
  EXPECT_FALSE(Slider()) << "the parts are hidden at start";
  EXPECT_FALSE(Button("PlayPauseButton"));

  // A tap on the cover: shown in four steps of 0.25, then the auto-hide runs.
  TapNode(Cover().node(), kTick);
  // The tap's frame brought the alpha to 0.25, so the next four read 0.5, 0.75, 1 and 1; the last
  // one shows that the fade stops at the top.
  EXPECT_THAT(Alphas(4), ElementsAre(FloatEq(0.5f), FloatEq(0.75f), FloatEq(1), FloatEq(1)))
      << "the tap's own frame took the first step";
  EXPECT_TRUE(Cover().IsShowed);
  EXPECT_TRUE(Slider());
  EXPECT_TRUE(Button("PlayPauseButton"));

  // The fade out starts in the tick 1500 ms after the tap (150 ticks; 4 have
  // run above) and takes its four steps in the ticks after it.
  harness_.RunFrames(150 - 4 - 1, kTick);
  EXPECT_THAT(Alphas(1), ElementsAre(FloatEq(1)));
  EXPECT_THAT(Alphas(4), ElementsAre(FloatEq(0.75f), FloatEq(0.5f), FloatEq(0.25f), FloatEq(0)));
  EXPECT_FALSE(Cover().IsShowed);
  EXPECT_FALSE(Slider());
  EXPECT_FALSE(Button("PlayPauseButton"));
  EXPECT_TRUE(Cover().node().activeSelf()) << "a hidden cover still takes the tap that shows it";
}

TEST_F(CoverTest, ATapKeepsTheCoverUpAnotherFifteenHundredMilliseconds) {
  TapNode(Cover().node(), kTick);
  // 100 ticks are 1000 ms, so the first countdown is still running when it is started again.
  harness_.RunFrames(100, kTick);
  Cover().BeginHideTimer();  // what any tap on its controls does
  // By now 250 ticks have passed since the tap, well beyond the 150 of the first countdown. An
  // alpha of 1 therefore means that the restart replaced the old countdown and did not add a
  // second one.
  harness_.RunFrames(150, kTick);
  EXPECT_FLOAT_EQ(Alpha(), 1) << "the first step comes in the tick after the one that starts the fade";
  harness_.RunFrames(1, kTick);
  EXPECT_FLOAT_EQ(Alpha(), 0.75f);
}

TEST_F(CoverTest, OneFadeAtATime) {
  struct Case {
    const char* what;
    // Called at alpha 0.5, in the middle of a fade in.
    std::function<void(Share::Cover::Controller&)> between;
    std::vector<float> after;
    bool showed;
  };
  // From 0.5 a single fade gives 0.75 and 1 going up, or 0.25 and 0 going down. Two fades at once
  // would move by 0.5 a tick or cancel each other out, and neither fits the listed values.
  const Case cases[] = {
      {"Show during a fade in does not start it again", [](auto& c) { c.Show(true); },
       {0.75f, 1, 1}, true},
      {"Hide during a fade in turns it round from where it is", [](auto& c) { c.Hide(); }, {0.25f, 0, 0}, false},
      {"Show after Hide turns it round again", [](auto& c) { c.Hide(), c.Show(true); }, {0.75f, 1, 1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Six ticks are more than the four that a full fade needs, so each case starts from alpha 0
    // whatever the case before left behind.
    Cover().Hide();
    harness_.RunFrames(6, kTick);
    ASSERT_FLOAT_EQ(Alpha(), 0);
    Cover().Show(true);
    // Two steps of 0.25 stop the fade in exactly half-way.
    harness_.RunFrames(2, kTick);
    ASSERT_FLOAT_EQ(Alpha(), 0.5f);
    c.between(Cover());
    std::vector<float> alphas = Alphas(3);
    for (size_t i = 0; i < alphas.size(); ++i) EXPECT_FLOAT_EQ(alphas[i], c.after[i]) << "tick " << i + 1;
    // IsShowed is read only after two more ticks, when the fade has come to its end in every case.
    harness_.RunFrames(2, kTick);
    EXPECT_EQ(Cover().IsShowed, c.showed);
  }
}

TEST_F(CoverTest, AFullyShownCoverIsNotFadedAgainButItsPartsAreShownAgain) {
  Cover().Show(true);
  harness_.RunFrames(5, kTick);
  ASSERT_TRUE(Cover().IsShowed);
  Cover().SetLoadingState();  // hides the slider and the times
  ASSERT_FALSE(Slider());
  // No frame runs between this call and the check of the slider: the parts come back within Show
  // itself. The three alphas after it would dip if the fade were started over.
  Cover().Show(true);
  EXPECT_TRUE(Slider());
  EXPECT_THAT(Alphas(3), ElementsAre(FloatEq(1), FloatEq(1), FloatEq(1)));
}

TEST_F(CoverTest, ThePlayPauseButtonShowsOneStateAtATime) {
  Cover().Show(true);
  harness_.RunFrames(2, kTick);  // the button starts once shown
  struct Case {
    const char* state;
    void (Share::Cover::Controller::*set)();
    bool play, pause, loading, touch, enabled;
  };
  // In each row one of the three icons is on. The touch area and the enabled flag go together and
  // are both off while loading.
  const Case cases[] = {
      {"playing", &Share::Cover::Controller::SetPlayingState, false, true, false, true, true},
      {"paused", &Share::Cover::Controller::SetPauseState, true, false, false, true, true},
      {"loading", &Share::Cover::Controller::SetLoadingState, false, false, true, false, false},
  };
  // The trailing slash lets the same string serve as the prefix of the button's parts and as the
  // path of the button itself.
  const std::string button = "PageView/ScrollView/Content/VideoNode/Cover/PlayPauseButton/";
  auto* playPause = Part(button).GetComponent<Share::Cover::PlayPauseButton::Controller>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    (Cover().*c.set)();
    EXPECT_EQ(Shown(button + "PlayIcon"), c.play);
    EXPECT_EQ(Shown(button + "PauseIcon"), c.pause);
    EXPECT_EQ(Shown(button + "LoadingIcon"), c.loading);
    EXPECT_EQ(Shown(button + "TouchArea"), c.touch);
    EXPECT_EQ(playPause->IsButtonEnabled(), c.enabled);
  }
  // Only an enabled button raises its click.
  int clicks = 0;
  Cover().OnPlayPauseClick = [&] { ++clicks; };
  // The loop ended in the loading state, which takes no clicks, so the button has to be enabled
  // again before the first tap.
  Cover().SetPauseState();
  TapNode(Part(button + "TouchArea"), kTick);
  EXPECT_EQ(clicks, 1);
  // Sets the state on the button itself. With the touch area then switched back on by hand, only
  // the button's own enabled flag is left to stop the click.
  playPause->SetLoadingState();
  Part(button + "TouchArea").SetActive(true);  // even where the area were still there
  TapNode(Part(button + "TouchArea"), kTick);
  EXPECT_EQ(clicks, 1);
}

TEST_F(CoverTest, AFingerOnTheSliderKeepsPlaybackFromMovingItUntilTheDragEnds) {
  Cover().Show(true);
  harness_.RunFrames(5, kTick);
  int endDrags = 0, taps = 0;
  Cover().OnDurationSliderEndDrag = [&] { ++endDrags; };
  Cover().OnDurationSliderClick = [&] { ++taps; };
  const std::string slider = "PageView/ScrollView/Content/VideoNode/Cover/DurationSlider";

  // A quarter of 80000 ms is 20 s played, which leaves 60 s: "00:20" and "01:00".
  Cover().UpdateVideoInfo(0.25f, 80000);
  EXPECT_FLOAT_EQ(Cover().GetDurationSliderValue(), 0.25f);
  EXPECT_EQ(Part("PageView/ScrollView/Content/VideoNode/Cover/ElapsedTime").GetComponent<engine::Text>()->text, "00:20");
  EXPECT_EQ(Part("PageView/ScrollView/Content/VideoNode/Cover/RemainingTime").GetComponent<engine::Text>()->text, "01:00");

  // Pressed at its middle and dragged to the right: playback does not move it meanwhile.
  harness_.engine().RunLayout();
  // The centre comes from the laid-out rectangles, so the layout has to be up to date before it is
  // asked for.
  auto centre = engine::automation::CentreOf(Part(slider));
  engine::input::PointerDown(centre);
  harness_.RunFrames(1, kTick);
  // The press alone stops the updates, before the finger has moved at all.
  EXPECT_FALSE(Cover().IsDurationSliderAllowUpdate());
  engine::input::PointerMove({centre.x + 60, centre.y});
  harness_.RunFrames(1, kTick);
  const float held = Cover().GetDurationSliderValue();
  EXPECT_GT(held, 0.5f);
  // Playback reports 0.1 while the finger holds the slider; the value must stay where the finger
  // put it.
  Cover().UpdateVideoInfo(0.1f, 80000);
  EXPECT_FLOAT_EQ(Cover().GetDurationSliderValue(), held);
  engine::input::PointerUp({centre.x + 60, centre.y});
  harness_.RunFrames(1, kTick);
  EXPECT_EQ(endDrags, 1);
  EXPECT_TRUE(Cover().IsDurationSliderAllowUpdate());
  // The same report as during the drag, which is now taken, so it was the finger that held it off.
  Cover().UpdateVideoInfo(0.1f, 80000);
  EXPECT_FLOAT_EQ(Cover().GetDurationSliderValue(), 0.1f);

  // A tap seeks where it landed and lets playback move the slider again at once.
  TapNode(Part(slider), kTick);
  EXPECT_EQ(taps, 1);
  // The tap lands in the middle of the slider, hence a value near 0.5 in place of the 0.1 set just
  // before.
  EXPECT_NEAR(Cover().GetDurationSliderValue(), 0.5f, 0.01f);
  EXPECT_TRUE(Cover().IsDurationSliderAllowUpdate());
}

TEST_F(CoverTest, ThePageCoverShowsItsButtonsByTheMovieAndSwapsTheScreenButtons) {
  const char* own[] = {"DownloadButton", "FullscreenButton", "RestorescreenButton", "NextButton", "PrevButton"};
  for (const char* name : own) EXPECT_FALSE(Button(name)) << name << " starts hidden";

  struct Case {
    const char* what;
    bool hasVideo, downloaded;
    bool download, fullscreen, next;
  };
  // The download button needs a video file that is not yet downloaded, fullscreen and the slider
  // need only the file, and next and previous show in all three cases.
  const Case cases[] = {
      {"a movie to download", true, false, true, true, true},
      {"a downloaded movie", true, true, false, true, true},
      {"a movie without a video file", false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both flags are set before Show, which is the call that brings the buttons into line with
    // them.
    Cover().HasVideo = c.hasVideo;
    Cover().DisableDownloadButton = c.downloaded;
    Cover().Show(true);
    EXPECT_EQ(Button("DownloadButton"), c.download);
    EXPECT_EQ(Button("FullscreenButton"), c.fullscreen);
    EXPECT_FALSE(Button("RestorescreenButton"));
    EXPECT_EQ(Button("NextButton"), c.next);
    EXPECT_EQ(Button("PrevButton"), c.next);
    EXPECT_EQ(Slider(), c.hasVideo);
  }

  Cover().HasVideo = true;
  Cover().Show(true);
  // Lets the fade in finish before the buttons are tapped.
  harness_.RunFrames(5, kTick);
  int full = 0, restore = 0;
  Cover().OnSwtichToFullscreen = [&] { ++full; };
  Cover().OnSwtichToRestorescreen = [&] { ++restore; };
  TapNode(Part("PageView/ScrollView/Content/VideoNode/Cover/FullscreenButton"), kTick);
  EXPECT_EQ(full, 1);
  EXPECT_TRUE(harness_.log().Contains("FullScreenButton OnClick"));
  // One tap both raises the event and swaps the two buttons, so one of the pair is shown at a
  // time; the tap below swaps them back.
  EXPECT_FALSE(Button("FullscreenButton"));
  EXPECT_TRUE(Button("RestorescreenButton"));
  TapNode(Part("PageView/ScrollView/Content/VideoNode/Cover/RestorescreenButton"), kTick);
  EXPECT_EQ(restore, 1);
  EXPECT_TRUE(Button("FullscreenButton"));

  // Loading also hides next and previous, which were shown in all the cases above, even for a
  // movie without a file.
  Cover().SetLoadingState();
  for (const char* name : own) EXPECT_FALSE(Button(name)) << name << " while loading";
}

}  // namespace
}  // namespace Tessera::Test
