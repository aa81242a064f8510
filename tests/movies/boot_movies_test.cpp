// The movie section in the boot scene against the reference server: the
// ninth home tile opens it with its log lines over the stopped menu movie;
// back on a movie's page goes to the list without restarting the menu movie;
// back on the list comes home over it.

#include "core/App.h"
#include "platform/engine/media/audio_source.h"
#include "platform/engine/media/video_player.h"
#include "server/testing/reference_server.h"
#include "shell/BootController.h"
#include "store/FileManager.h"
#include "tests/movies/movies_test_support.h"

#include <gmock/gmock.h>

namespace Tessera::Test {
namespace {

using namespace std::chrono_literals;

// Brings each test to the home menu the way a user gets there: the boot scene, the title, a tap on
// the start button. The tests can then count on one finished showing of the home menu in the log.
class BootMoviesTest : public MoviesTest {
 protected:
  void SetUp() override {
    MoviesTest::SetUp();
    // An ASSERT that fails inside a helper leaves only the helper; this wrapper ends SetUp as
    // well. The server address has to be set before the scene loads and starts to use it.
    ASSERT_NO_FATAL_FAILURE(ConfigureServer(reference_.ApiUrl(), reference_.ApiVer(), reference_.MonitorUrl()));
    ASSERT_TRUE(harness_.LoadScene("Boot"));
    boot_ = harness_.Find("Canvas")->GetComponent<Boot::Controller>();
    ASSERT_NE(boot_, nullptr);
    screen_ = harness_.Find("Movies")->GetComponent<Movies::ScreenController>();
    ASSERT_NE(screen_, nullptr);
    // Both lines are needed before the tap, so that the button is there and the title has been
    // shown.
    ASSERT_TRUE(Await([&] { return harness_.log().Contains("start button showed") &&
                                   harness_.log().Contains("Show TitleController"); }, 30s))
        << harness_.log().All();
    token_ = File::Manager::ReadDeviceIdentifierFile();
    ASSERT_TRUE(harness_.Tap("TapToStartButton"));
    ASSERT_TRUE(Await([&] { return HomeShown(1); }, 15s)) << harness_.log().All();
  }

  // The count has to match exactly, which tells a return to the menu (2) from its first showing
  // (1). The log line alone is not enough: the menu must also have ended its animation and be
  // fully opaque.
  bool HomeShown(size_t times) const {
    auto* menu = boot_->_homeController->_mainMenu;
    return harness_.log().Count("ホームメニュー表示") == times && !menu->DoAnimation &&
           menu->node().GetComponent<engine::CanvasGroup>()->alpha == 1;
  }
  engine::VideoPlayer& MenuMovie() const { return *boot_->_backgroundMovie->playback; }

  Testing::ReferenceServer reference_;
  Boot::Controller* boot_ = nullptr;
};

TEST_F(BootMoviesTest, TheMovieTileOpensTheSectionAndBackStepsFromPageToListToHome) {
  ASSERT_TRUE(harness_.Tap("MovieButton"));
  // Waits for the last of the four lines checked below, so the others should be in the log by
  // then.
  ASSERT_TRUE(Await([&] { return harness_.log().Contains("BackgroundMovie一時停止"); }, 10s)) << harness_.log().All();
  int at = harness_.log().IndexOf("to:Movie");
  // Each search starts where the line before was found, which checks the order while allowing
  // other lines in between.
  for (const char* line : {"Movieスクリーン表示開始", "Movie Load 完了", "Movieスクリーン表示完了", "BackgroundMovie一時停止"}) {
    int found = harness_.log().IndexOf(line, at);
    ASSERT_GE(found, at) << line;
    at = found;
  }
  EXPECT_EQ(screen_->node().localPosition, (engine::Vec3{0, 0, 0}));
  EXPECT_EQ(Rows().size(), 5u);

  ASSERT_TRUE(OpenMovie("アコースティック・セッション"));
  ASSERT_TRUE(AwaitPlaying()) << harness_.log().All();
  EXPECT_EQ(MenuMovie().GetState(), engine::video::State::Idle);

  ASSERT_TRUE(harness_.Tap("Movies/BackButton"));
  // Half a second of frames at 60 Hz gives a menu movie that was wrongly restarted time to leave
  // the idle state.
  harness_.RunFrames(30);
  EXPECT_TRUE(Shown("ListView"));
  EXPECT_EQ(Video().node().GetComponent<engine::VideoPlayer>()->GetState(), engine::video::State::Idle);
  EXPECT_EQ(MenuMovie().GetState(), engine::video::State::Idle) << "the menu movie does not start behind the list";
  EXPECT_EQ(harness_.log().Count("ホームメニュー表示"), 1u);

  ASSERT_TRUE(harness_.Tap("Movies/BackButton"));
  ASSERT_TRUE(Await([&] { return HomeShown(2); }, 15s)) << harness_.log().All();
  // The menu movie plays again only here, after the second step back, and not on the way from the
  // page to the list.
  EXPECT_TRUE(MenuMovie().IsPlaying());
  EXPECT_EQ(screen_->node().localPosition, Boot::kParkedPosition);
  EXPECT_EQ(screen_->node().GetComponent<engine::CanvasGroup>()->alpha, 0);
}

TEST_F(BootMoviesTest, TheSharedSceneBaseReachesTheBootScenesCoverMusicAndBackSound) {
  using Share::Scene::Controller;
  EXPECT_EQ(Controller::GetCoverImage(), harness_.engine().scene().Find("Canvas/Cover")->GetComponent<engine::Image>());
  EXPECT_EQ(Controller::GetBgmSource(), harness_.engine().scene().Find("Canvas/BGM")->GetComponent<engine::AudioSource>());
  EXPECT_EQ(Controller::GetBackSound(),
            harness_.engine().scene().Find("Canvas/BackSE")->GetComponent<engine::AudioSource>());
  // The accessors are static and outlive the scene, so they have to give null afterwards and not
  // pointers to destroyed components.
  harness_.engine().ResetScene();
  EXPECT_EQ(Controller::GetCoverImage(), nullptr);
  EXPECT_EQ(Controller::GetBackSound(), nullptr);
}

}  // namespace
}  // namespace Tessera::Test
