// The settings screen in the whole boot scene against the reference server,
// with the real movies: back (the back button or Escape) closes an open
// sub-view alone and a second back goes home over the menu movie; clearing the cache starts the app again from
// the boot scene with a new registration, and keeps what lies outside the cache.

#include "music/Manager.h"
#include "platform/desktop/preferences.h"
#include "platform/engine/media/video_player.h"
#include "platform/mpv/mpv_video.h"
#include "platform/sdlaudio/sdl_audio.h"
#include "shell/BootController.h"
#include "store/FileManager.h"
#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A little longer than the loading overlay's 0.1 s fade out.
constexpr int kOverlayFadeFrames = 12;

// Reads the privacy text from the server's demo data, in binary so that later comparisons are byte
// for byte. A file that cannot be opened gives an empty string, not a failure.
std::string DemoPrivacyPolicy() {
  std::ifstream in(fs::path(TESSERA_SOURCE_DIR) / "server/demo/policies/privacy.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Adds audio, video and a reference server to SettingsTest. The waiting helpers count log lines
// over the whole test, so a second boot adds to the counts of the first.
class SettingsBootTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // Output already installed is kept. TearDown here removes only the video backend, which is
    // created anew for each test.
    if (!engine::audio::Output::installed()) engine::audio::Output::install(engine::audio::OpenSdlAudio());
    engine::video::VideoBackend::install(engine::video::CreateMpvVideo({.audio = false}));
  }
  void TearDown() override {
    // The scene goes first, because its movie player plays through the backend uninstalled next.
    harness_.engine().ResetScene();
    engine::video::VideoBackend::uninstall();
    SettingsTest::TearDown();
  }

  // From the cover to the home menu over the playing menu movie.
  void BootToHome() {
    // The addresses must be set before the scene loads, since booting contacts this server to
    // register the device.
    ConfigureApp({.apiUrl = server_.ApiUrl(), .apiVer = server_.ApiVer(), .monitorUrl = server_.MonitorUrl()});
    ASSERT_TRUE(harness_.LoadScene("Boot"));
    ASSERT_NO_FATAL_FAILURE(AwaitTitle(1));
    ASSERT_NO_FATAL_FAILURE(TapToStart());
  }
  // Until the title has been shown `times` times and tap to start can be tapped.
  void AwaitTitle(size_t times) {
    ASSERT_TRUE(harness_.AwaitBackground(
        [&] {
          // Both counts must match exactly. A title shown more often than expected never satisfies
          // this, so the wait runs out and the test fails with the log.
          return harness_.log().Count("start button showed") == times &&
                 harness_.log().Count("Show TitleController") == times;
        },
        30s))
        << harness_.log().All();
  }
  void TapToStart() {
    // Counted before the tap, so that homes from an earlier boot do not end the wait. After one
    // restart the count is 1 here and the wait is for 2.
    size_t homes = harness_.log().Count("ホームメニュー表示");
    ASSERT_TRUE(harness_.Tap("TapToStartButton"));
    ASSERT_TRUE(AwaitHome(homes + 1));
  }
  bool AwaitHome(size_t times) {
    return harness_.AwaitBackground(
        [&] {
          auto* menu = Boot()._homeController->_mainMenu;
          // The log line alone is not enough: the menu must also have ended its animation and be
          // fully opaque before a test goes on.
          return harness_.log().Count("ホームメニュー表示") == times && !menu->DoAnimation &&
                 menu->node().GetComponent<engine::CanvasGroup>()->alpha == 1;
        },
        15s);
  }
  void OpenSettings() {
    size_t shown = harness_.log().Count("Systemsスクリーン表示完了");
    ASSERT_TRUE(harness_.Tap("SystemButton"));
    ASSERT_TRUE(harness_.AwaitBackground(
        [&] { return harness_.log().Count("Systemsスクリーン表示完了") == shown + 1; }, 10s));
    // Lets the overlay fade out, so that the next tap or Escape reaches the settings screen.
    harness_.RunFrames(kOverlayFadeFrames);
  }

  // Found afresh: a reload of the scene builds a new one.
  Boot::Controller& Boot() const { return *harness_.Find("Canvas")->GetComponent<Boot::Controller>(); }
  // Looked up through Boot() on each call. A reference kept across a reload of the scene would
  // point into the old one.
  engine::Node& Screen() const { return Boot()._systemsScreenController->node(); }
  engine::VideoPlayer& MovieLayer() const { return *Boot()._backgroundMovie->playback; }
  bool Active(const std::string& path) const { return harness_.Find(path)->activeInHierarchy(); }

  // Each test has its own server, so exactly one device is registered after the first boot.
  Testing::ReferenceServer server_;
};

// Runs eight passes, two ways back times four cases. Each pass starts at home and ends there,
// which is what lets the next one open the settings again.
TEST_F(SettingsBootTest, BackAndEscapeCloseAnOpenSubViewAloneAndASecondOneGoesHomeOverTheMenuMovie) {
  ASSERT_NO_FATAL_FAILURE(BootToHome());
  struct Case {
    const char* row;  // null: no sub-view opened
    const char* view;
  } cases[] = {
      {"InquiryMenuNode", "InquiryView"},
      {"PrivacyPolicyMenuNode", "PrivacyPolicyView"},
      {"ServicePolicyMenuNode", "ServicePolicyView"},
      {nullptr, nullptr},
  };
  for (bool escape : {false, true}) {
    // A failed ASSERT in a lambda leaves only the lambda, so the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    auto back = [&] {
      if (escape)
        Press({engine::Key::Escape});
      else
        ASSERT_TRUE(harness_.Tap("System/BackButton"));
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(escape ? "Escape, " : "back button, ") + (c.view ? c.view : "no sub-view"));
      ASSERT_NO_FATAL_FAILURE(OpenSettings());
      EXPECT_EQ(MovieLayer().GetState(), engine::video::State::Idle) << "no menu movie under a section";
      // Closing a sub-view must leave this count as it is, and leaving the screen must raise it by
      // one. In the first pass it is 1, then 2 at the end.
      size_t homes = harness_.log().Count("ホームメニュー表示");
      if (c.row) {
        ASSERT_TRUE(harness_.Tap(c.row));
        // The cover lies over a policy view while its text loads. Waiting for it to go means back
        // is tried on a loaded view.
        ASSERT_TRUE(harness_.AwaitBackground([&] { return !Active("CoverView"); }, 5s));
        ASSERT_TRUE(Active(c.view));

        ASSERT_NO_FATAL_FAILURE(back());
        ASSERT_TRUE(harness_.AwaitBackground([&] { return !Active(c.view); }, 5s));
        // Gives a departure started by mistake time to show in the position, alpha or log checked
        // below.
        harness_.RunFrames(20);
        EXPECT_EQ(Screen().localPosition, (engine::Vec3{0, 0, 0})) << "the settings screen stays";
        EXPECT_EQ(Screen().GetComponent<engine::CanvasGroup>()->alpha, 1);
        EXPECT_EQ(harness_.log().Count("ホームメニュー表示"), homes);
        EXPECT_TRUE(MovieLayer().IsPlaying()) << "the menu movie already plays behind the screen";
      }
      // The second back after a sub-view, but the first one when the case has no row.
      ASSERT_NO_FATAL_FAILURE(back());
      if (escape) Press({engine::Key::Escape});  // again, while the way home is under way
      ASSERT_TRUE(AwaitHome(homes + 1)) << harness_.log().All();
      // AwaitHome returns as soon as home is there. These frames let a second home, set off by the
      // extra Escape, appear before the count is checked.
      harness_.RunFrames(30);
      EXPECT_EQ(harness_.log().Count("ホームメニュー表示"), homes + 1) << "home shows once";
      EXPECT_TRUE(MovieLayer().IsPlaying());
      EXPECT_EQ(Screen().localPosition, Boot::kParkedPosition);
      EXPECT_EQ(Screen().GetComponent<engine::CanvasGroup>()->alpha, 0);
    }
  }
}

TEST_F(SettingsBootTest, ClearingTheCacheStartsTheAppAgainWithANewRegistrationAndKeepsThePreferences) {
  auto& preferences = engine::Preferences::install(std::make_unique<engine::DesktopPreferences>(dir_ / "config"));
  const std::string playlists = R"([{"name": "お気に入り", "songs": [1, 2]}])";
  ASSERT_TRUE(preferences.SetString("UserPlaylist", playlists));
  ASSERT_NO_FATAL_FAILURE(BootToHome());
  // The test writes this article itself, so its presence tells whether the cache was emptied,
  // whatever the app downloads.
  const fs::path article = cache_ / "news" / "1" / "index.md";
  WriteFile(article, "# 記事");
  const std::string firstToken = File::Manager::ReadDeviceIdentifierFile();
  ASSERT_FALSE(firstToken.empty());
  ASSERT_EQ(DeviceCount(server_), 1);
  ASSERT_NO_FATAL_FAILURE(OpenSettings());
  // Kept only to compare addresses after Cancel. It must not be used once the scene has been
  // loaded again.
  auto* bootBefore = &Boot();

  // Cancel: nothing happens.
  ASSERT_TRUE(harness_.Tap("ClearCacheMenuNode"));
  ASSERT_TRUE(AwaitDialogWith(2));
  EXPECT_EQ(Caption(), "確認");
  EXPECT_EQ(Message(), "キャッシュを削除してよろしいですか？");
  EXPECT_EQ(Buttons()[0]->parent()->name(), "BlueButton");
  EXPECT_EQ(Buttons()[1]->parent()->name(), "GrayButton");
  EXPECT_EQ(Buttons()[1]->FindAnyDepth("Text")->GetComponent<engine::Text>()->text, "キャンセル");
  PressButtonAt(1);
  harness_.RunFrames(10);
  EXPECT_FALSE(MessageBox::IsOpen());
  EXPECT_TRUE(fs::exists(article));
  EXPECT_EQ(File::Manager::ReadDeviceIdentifierFile(), firstToken);
  EXPECT_EQ(&Boot(), bootBefore) << "the scene was not loaded again";

  // OK: the cache is emptied and the boot scene starts again.
  ASSERT_TRUE(harness_.Tap("ClearCacheMenuNode"));
  ASSERT_TRUE(AwaitDialogWith(2));
  EXPECT_EQ(Buttons()[0]->FindAnyDepth("Text")->GetComponent<engine::Text>()->text, "OK");
  PressButtonAt(0);
  // Checked before waiting for the title, because the restarted app registers again and writes a
  // new token file.
  EXPECT_FALSE(fs::exists(article));
  EXPECT_FALSE(fs::exists(TokenFile()));
  // The log still holds the first boot, so the second title brings the count to 2, as with the two
  // counts below.
  ASSERT_NO_FATAL_FAILURE(AwaitTitle(2));
  EXPECT_EQ(harness_.log().Count("[BEGIN] Manager初期化"), 2u);
  EXPECT_EQ(harness_.log().Count("データ取得成功"), 2u);
  const std::string secondToken = File::Manager::ReadDeviceIdentifierFile();
  EXPECT_FALSE(secondToken.empty());
  EXPECT_NE(secondToken, firstToken);
  EXPECT_EQ(DeviceCount(server_), 2) << "registered without a token, so as a new device";
  // A new object over the same folder reads what is stored on disk, not what the installed one
  // holds in memory.
  EXPECT_EQ(engine::DesktopPreferences(dir_ / "config").GetString("UserPlaylist"), playlists);

  ASSERT_NO_FATAL_FAILURE(TapToStart());
  ASSERT_NO_FATAL_FAILURE(OpenSettings());
  ASSERT_TRUE(harness_.Tap("PrivacyPolicyMenuNode"));
  ASSERT_TRUE(harness_.AwaitBackground([&] { return !Active("CoverView"); }, 5s));
  EXPECT_EQ(TextAt("PrivacyPolicyView/Scroller/Text").text, DemoPrivacyPolicy());
  EXPECT_EQ(ReadFile(cache_ / "policies" / "privacy.txt"), DemoPrivacyPolicy()) << "downloaded again";
  engine::Preferences::uninstall();
}

}  // namespace
}  // namespace Tessera::Test
