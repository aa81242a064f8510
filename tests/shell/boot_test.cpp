// The boot scene from the cover to the home menu against the reference
// server: the log lines of the boot and the init chain in order, the one tap
// of tap to start, the inert menu while it fades out, the video channel and
// SNS links, the way back to the home menu (by the back button and by Escape),
// the sounds of tap to start and of the back button, unplayable boot movies,
// and the captions in the device's language.

#include "core/App.h"
#include "core/ConfigProvider.h"
#include "core/Localize.h"
#include "core/LoadingMask.h"
#include "core/MessageBox.h"
#include "music/Manager.h"
#include "platform/desktop/browser.h"
#include "platform/device.h"
#include "platform/engine/input.h"
#include "platform/engine/media/audio_source.h"
#include "platform/engine/ui/graphics.h"
#include "platform/mpv/mpv_video.h"
#include "platform/resources.h"
#include "platform/cmark/cmark_commonmark.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"
#include "platform/sdlaudio/sdl_audio.h"
#include "server/testing/reference_server.h"
#include "shell/BootController.h"
#include "tests/filemanager/cache_test_support.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Both addresses go into the configuration's links and are expected back from the recording
// browser, so a match shows that the link came through the configuration.
constexpr const char* kVideoChannel = "https://video.example.com/@boot-test";
constexpr const char* kSocialNetwork = "https://social.example.com/boot-test";
// A little longer than the loading overlay's 0.1 s fade out.
constexpr int kOverlayFadeFrames = 12;

// The test device in English: the same cache directory, another language.
class EnglishDevice final : public engine::Device {
 public:
  // Takes the fixture's own cache directory, so that swapping the device changes the language and
  // leaves the files where the rest of the fixture expects them.
  explicit EnglishDevice(fs::path cache) : cache_(std::move(cache)) {}
  fs::path TemporaryCacheDirectory() const override { return cache_; }
  engine::SystemLanguage Language() const override { return engine::SystemLanguage::English; }
  engine::RuntimePlatform Platform() const override { return engine::RuntimePlatform::LinuxDesktop; }
  bool IsDevelopmentBuild() const override { return true; }

 private:
  fs::path cache_;
};

// Each test gets a fresh fixture object and with it a server of its own. Tests call the helpers in
// a fixed order: BootToTitle, which configures and loads the scene, then TapToStartToHome. The
// helpers that read the menu or the movie need boot_, which StartBoot sets.
class BootTest : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    // These three hold static state that outlives a test in the same process. Without the resets a
    // boot could start out already initialized or with the captions of the previous test's
    // language.
    App::Reset();
    Sound::Manager::Reset();
    Localize::Datas.clear();
    engine::sdl::InstallSdlImageDecoder();
    // TearDown leaves the fonts, the Markdown renderer and the audio output installed, so the next
    // test in the process may find them in place. The video backend and the browser are removed
    // after each test and so are installed unconditionally.
    if (!engine::FontMetrics::installed()) engine::sdl::InstallFontMetrics();
    if (!engine::CommonMark::installed()) engine::CommonMark::install(std::make_unique<engine::CmarkCommonMark>());
    if (!engine::audio::Output::installed()) engine::audio::Output::install(engine::audio::OpenSdlAudio());
    engine::video::VideoBackend::install(engine::video::CreateMpvVideo({.audio = false}));
    // The installed browser is owned by the registry, and browser_ only points to it, so it must
    // not be used after the uninstall in TearDown. In Record mode the tests read the requested
    // addresses from Opened().
    browser_ = &engine::Browser::install(std::make_unique<engine::DesktopBrowser>(engine::DesktopBrowser::Mode::Record));
    push_->token = "push-boot-test";
  }

  void TearDown() override {
    // The scene goes first, so that its players, sounds and controllers are destroyed while the
    // video backend, the browser and the app's singletons still exist. The base fixture is torn
    // down last, the reverse of SetUp.
    harness_.engine().ResetScene();
    engine::video::VideoBackend::uninstall();
    engine::Browser::uninstall();
    App::Reset();
    Sound::Manager::Reset();
    Localize::Datas.clear();
    ConfigProvider::SetSourceFile("");
    CacheTest::TearDown();
  }

  // The configuration App::Init reads, pointing at the reference server.
  void ConfigureApp() {
    // The text is a fmt pattern: doubled braces come out as single ones for YAML's inline maps,
    // and the nine plain pairs are filled in order with the version, three API addresses, three
    // monitor addresses and two links. Release, staging and debug get the same address, so the
    // test's server is reached whichever of them the app picks. The indentation inside the raw
    // string is part of the YAML.
    std::string yaml = fmt::format(R"(app: {{Name: Tessera, ApiName: tessera, Id: 1}}
env:
  RequestTimeout: 5
  ApiVer: {}
  IsStaging: false
  DevelopmentDeviceToken: dev-boot-test
  DeviceIdentifierFileName: device_identifier.txt
  urls:
    api: {{release: "{}", staging: "{}", debug: "{}"}}
    monitor: {{release: "{}", staging: "{}", debug: "{}"}}
links: {{VideoChannel: "{}", SocialNetwork: "{}"}}
)",
                                   server_.ApiVer(), server_.ApiUrl(), server_.ApiUrl(), server_.ApiUrl(),
                                   server_.MonitorUrl(), server_.MonitorUrl(), server_.MonitorUrl(), kVideoChannel,
                                   kSocialNetwork);
    WriteFile(dir_ / "config.yml", yaml);
    ConfigProvider::SetSourceFile((dir_ / "config.yml").string());
  }

  // A copy of the shipped resources in which the packaged movie `name` is no movie.
  void BreakMovie(const std::string& name) {
    // The movie is broken in a copy because the shipped resources belong to the source tree. Call
    // this before the boot starts, and once per test: fs::copy without an overwrite option throws
    // when it meets a file that is already there.
    fs::path copy = dir_ / "shipped";
    fs::copy(TESSERA_SOURCE_DIR "/resources", copy, fs::copy_options::recursive);
    // Truncating drops the real movie's bytes, and the temporary stream closes at the end of the
    // statement, so the broken file is complete on disk before the root is switched to it.
    std::ofstream(copy / "packaged" / name, std::ios::binary | std::ios::trunc) << "not a movie";
    engine::resources::SetRoot(copy);
  }

  // The assertions here only leave this function, not the test that called it. Callers therefore
  // wrap it, and the helpers built on it, in ASSERT_NO_FATAL_FAILURE; otherwise a test would run
  // on with boot_ null.
  void StartBoot() {
    // Has to come before the scene is loaded, since the boot itself starts the init chain that
    // reads the configuration.
    ConfigureApp();
    ASSERT_TRUE(harness_.LoadScene("Boot"));
    boot_ = harness_.Find("Canvas")->GetComponent<Boot::Controller>();
    ASSERT_NE(boot_, nullptr);
  }

  // From the cover until tap to start can be tapped: the start-up movie has
  // ended and the title is shown.
  void BootToTitle() {
    ASSERT_NO_FATAL_FAILURE(StartBoot());
    // Both lines are awaited because the start-up movie and the init chain run side by side, and
    // either may finish last.
    ASSERT_TRUE(harness_.AwaitBackground(
        [&] { return harness_.log().Contains("start button showed") && harness_.log().Contains("Show TitleController"); },
        30s))
        << harness_.log().All();
  }

  // Works only from the title, after BootToTitle. On return the menu's fade in has ended, so a
  // test can tap its buttons at once.
  void TapToStartToHome() {
    ASSERT_TRUE(harness_.Tap("TapToStartButton"));
    ASSERT_TRUE(harness_.AwaitBackground([&] { return MenuShown(); }, 15s)) << harness_.log().All();
  }

  // The log line alone is not enough: once written it stays in the log, even while the menu fades
  // out or a section covers it. The animation flag and the alpha describe the present state, and
  // an alpha of exactly 1 rules out a fade still under way.
  bool MenuShown() const {
    auto* menu = boot_->_homeController->_mainMenu;
    return harness_.log().Contains("ホームメニュー表示") && !menu->DoAnimation && MenuGroup().alpha == 1;
  }
  engine::CanvasGroup& MenuGroup() const {
    return *boot_->_homeController->_mainMenu->node().GetComponent<engine::CanvasGroup>();
  }
  engine::VideoPlayer& MovieLayer() const { return *boot_->_backgroundMovie->playback; }

  // The path must name an existing node with a Text, as nothing is checked here. The result refers
  // to the live text of the component, so it does not outlast the scene.
  const std::string& TextOf(const std::string& path) const {
    return harness_.Find(path)->GetComponent<engine::Text>()->text;
  }

  engine::AudioSource& SoundOf(const std::string& path) const {
    return *harness_.Find(path)->GetComponent<engine::AudioSource>();
  }
  // Sound effects are short and the mixer plays them in real time, so by the
  // next check a started sound may already have ended; it has a position then.
  static bool Started(const engine::AudioSource& sound) { return sound.IsPlaying() || sound.Time() > 0; }
  // A source may have no clip yet, which counts as not loaded.
  static bool Loaded(const engine::AudioSource& sound) {
    auto clip = sound.GetClip();
    return clip && clip->State() == engine::audio::LoadState::Loaded;
  }

  // Lines that must appear, each after the one before.
  void ExpectInOrder(const std::vector<std::string>& lines) const {
    // The search for each line starts one past the last match: a line found at index 4 sends the
    // next search to index 5. Other lines may stand in between, and a line listed twice must occur
    // twice.
    int at = 0;
    for (const auto& line : lines) {
      int found = harness_.log().IndexOf(line, at);
      // Stops at the first missing line, since there is then no position from which to look for
      // the rest.
      ASSERT_GE(found, 0) << "missing after line " << at << ": " << line << "\n" << harness_.log().All();
      at = found + 1;
    }
  }

  // Built with the fixture, before SetUp, and destroyed after TearDown, so its addresses are valid
  // whenever ConfigureApp asks for them.
  Testing::ReferenceServer server_;
  engine::DesktopBrowser* browser_ = nullptr;
  Boot::Controller* boot_ = nullptr;
};

TEST_F(BootTest, TheBootRunsFromTheCoverToTheHomeMenuWithItsLinesInOrder) {
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  EXPECT_FALSE(MenuGroup().interactable) << "the menu is inert before its first show";
  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());

  // The configuration line names Assets/Resources/config.yml although the file read is the one
  // ConfigureApp wrote to the test directory, so it proves the step and not the path.
  ExpectInOrder({"ローディングマスク準備開始", "BackgroundMovie再生開始", "FadeCanvesフェードアウト開始",
                 "アプリケーション初期化開始", "アプリ設定読み込み : Assets/Resources/config.yml",
                 "[BEGIN] ローカライズ初期化", "[END] ローカライズ初期化", "[BEGIN] 初期データ存在確認",
                 "[BEGIN] Manager初期化", "[END] Manager初期化", "[BEGIN] デバイストークン取得",
                 "[END] デバイストークン取得", "[BEGIN] デバイス固有情報取得", "データ取得成功", "OnAppInitialized",
                 "アプリ初期化処理完了", "[END] デバイス固有情報取得", "Show TitleController", "Title tap",
                 "ホームメニュー表示"});
  // A list of its own, because the start button follows the movie and not the init chain: its
  // place among the lines above is not fixed, only that it comes after the movie's start and
  // before the tap.
  ExpectInOrder({"BackgroundMovie再生開始", "start button showed", "Title tap"});
  EXPECT_TRUE(Boot::Controller::IsInitialized);
  EXPECT_TRUE(MenuGroup().interactable);
  EXPECT_TRUE(MovieLayer().IsPlaying()) << "the menu movie plays behind the home menu";
  EXPECT_FALSE(boot_->_titleController->node().activeSelf());
  EXPECT_FALSE(harness_.engine().scene().Find("Canvas/Cover")->activeSelf()) << "the boot cover";
  EXPECT_FALSE(harness_.Find("BackgroundImage")->activeSelf()) << "the menu movie covers the screen";
  EXPECT_EQ(harness_.log().Count("Show TitleController"), 1u);
}

TEST_F(BootTest, OnlyTheFirstTapOnTapToStartHasAnEffect) {
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  auto* button = harness_.Find("TapToStartButton")->GetComponent<Boot::Title::TapToStartButton::Controller>();
  ASSERT_TRUE(harness_.Tap("TapToStartButton"));
  // The button's own handler, as a second tap in the same instant would call it.
  button->OnClickHandler();
  // The result is not asserted: after the first tap the button may no longer be there to hit, and
  // that is just as good.
  harness_.Tap("TapToStartButton");
  ASSERT_TRUE(harness_.AwaitBackground([&] { return MenuShown(); }, 15s));
  // Gives a delayed second effect time to reach the log before the counts are taken.
  harness_.RunFrames(30);
  EXPECT_EQ(harness_.log().Count("Title tap"), 1u);
  EXPECT_EQ(harness_.log().Count("ホームメニュー表示"), 1u);
}

TEST_F(BootTest, AMenuButtonTappedWhileTheMenuFadesOutDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());
  ASSERT_TRUE(harness_.Tap("SNSButton"));
  // Makes sure the next two taps fall within the fade; if it were already over, they would prove
  // nothing about it.
  ASSERT_TRUE(boot_->_homeController->_mainMenu->DoAnimation) << "the fade out has begun";
  // Both are still drawn while the menu fades, but inert.
  harness_.Tap("YoutubeButton");
  harness_.Tap("NewsButton");
  ASSERT_TRUE(harness_.AwaitBackground([&] { return harness_.log().Contains("SNSスクリーン表示完了"); }, 5s));
  // Each route from the menu logs a line with "to:", so a count of one means that only the SNS tap
  // was taken.
  EXPECT_EQ(harness_.log().Count("to:"), 1u) << harness_.log().All();
  EXPECT_FALSE(harness_.log().Contains("Clicked News"));
  EXPECT_TRUE(browser_->Opened().empty());
}

TEST_F(BootTest, TheVideoChannelOpensInTheBrowserAndTheHomeMenuStaysUsable) {
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());
  ASSERT_TRUE(harness_.Tap("YoutubeButton"));
  harness_.RunFrames(10);
  EXPECT_THAT(browser_->Opened(), ElementsAre(kVideoChannel));
  ExpectInOrder({"to:Youtube", "Youtube遷移開始"});
  EXPECT_TRUE(MenuShown());
  EXPECT_TRUE(MenuGroup().interactable);

  // Still usable: a section that has no screen yet says so and the menu stays.
  ASSERT_TRUE(harness_.Tap("GalleryButton"));
  harness_.RunFrames(10);
  ExpectInOrder({"to:Gallery", "Galleryスクリーンはまだありません"});
  EXPECT_TRUE(MenuShown());
  ASSERT_TRUE(harness_.Tap("YoutubeButton"));
  // The record accumulates, so the second visit adds a second entry. No frame is run first: the
  // link has been opened by the time the tap returns.
  EXPECT_THAT(browser_->Opened(), ElementsAre(kVideoChannel, kVideoChannel));
}

TEST_F(BootTest, TheSnsScreenOpensItsLinkAndBackReturnsToTheHomeMenuOverThePlayingMenuMovie) {
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());
  ASSERT_TRUE(harness_.Tap("SNSButton"));
  // Waits for the pause line and not for the screen's own completion line, because the pause is
  // logged after it and the checks below concern the movie.
  ASSERT_TRUE(harness_.AwaitBackground([&] { return harness_.log().Contains("BackgroundMovie一時停止"); }, 5s));
  ExpectInOrder({"to:SNS", "SNSスクリーン表示開始", "SNSスクリーン表示完了", "BackgroundMovie一時停止"});
  engine::Node& sns = boot_->_snsScreenController->node();
  EXPECT_EQ(sns.localPosition, (engine::Vec3{0, 0, 0}));
  EXPECT_EQ(MenuGroup().alpha, 0);
  harness_.RunFrames(2);
  // The log speaks of a pause, but the player must be Idle and not merely paused. It gets there a
  // little after the line is written, hence the two frames above.
  EXPECT_EQ(MovieLayer().GetState(), engine::video::State::Idle) << "the menu movie is unloaded under a section";

  // The loading overlay of the show fades out before the screen takes taps.
  harness_.RunFrames(kOverlayFadeFrames);
  ASSERT_TRUE(harness_.Tap("ListButton1"));
  EXPECT_TRUE(harness_.log().Contains("Clicked List1"));
  EXPECT_THAT(browser_->Opened(), ElementsAre(kSocialNetwork));

  ASSERT_TRUE(harness_.Tap("BackButton"));
  // The first of the two lines comes from the boot, so the second marks the return; MenuShown then
  // waits for the fade in to end.
  ASSERT_TRUE(harness_.AwaitBackground(
      [&] { return harness_.log().Count("ホームメニュー表示") == 2 && MenuShown(); }, 15s));
  EXPECT_TRUE(MovieLayer().IsPlaying());
  // A section that is closed is moved away and made transparent, and an open one stands at the
  // origin with alpha 1. The tests tell the two apart by these values.
  EXPECT_EQ(sns.localPosition, Boot::kParkedPosition);
  EXPECT_EQ(sns.GetComponent<engine::CanvasGroup>()->alpha, 0);
  EXPECT_TRUE(MenuGroup().interactable);
}

TEST_F(BootTest, TheSnsScreenTakesTapsFromTheFrameItReportsItselfShown) {
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());
  ASSERT_TRUE(harness_.Tap("SNSButton"));
  ASSERT_TRUE(harness_.AwaitBackground([&] { return harness_.log().Contains("SNSスクリーン表示完了"); }, 5s));
  // The loading overlay has only begun to fade out.
  ASSERT_TRUE(LoadingMask::instance() && LoadingMask::instance()->IsVisible());
  // Tapped without the overlay wait used in the other tests: the mask is still visible here, yet
  // it must already let the tap through to the screen.
  ASSERT_TRUE(harness_.Tap("ListButton1"));
  EXPECT_TRUE(harness_.log().Contains("Clicked List1"));
  EXPECT_THAT(browser_->Opened(), ElementsAre(kSocialNetwork));
}

TEST_F(BootTest, EscapeOnTheSnsScreenGoesHomeAsItsBackButtonDoesButNotUnderTheOverlayOrADialog) {
  auto escape = [this] {
    engine::input::KeyDown({engine::Key::Escape});
    harness_.RunFrames(1);
  };
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());
  engine::AudioSource& backSound = SoundOf("BackSE");
  engine::Node& sns = boot_->_snsScreenController->node();
  escape();  // at home nothing claims back
  ASSERT_TRUE(harness_.Tap("SNSButton"));
  escape();  // the screen is still coming, under the overlay
  ASSERT_TRUE(harness_.AwaitBackground([&] { return harness_.log().Contains("SNSスクリーン表示完了"); }, 5s));
  harness_.RunFrames(kOverlayFadeFrames);

  MessageBox::Alert("caption", "message");
  // The dialog may take some frames to open. An Escape sent before that would reach the screen
  // below and test the wrong case.
  ASSERT_TRUE(harness_.RunUntil([] { return MessageBox::IsOpen(); }, 30));
  escape();
  harness_.RunFrames(30);
  // Still the one line from the boot: neither of the early presses nor the one under the dialog
  // led home, even after 30 more frames.
  EXPECT_EQ(harness_.log().Count("ホームメニュー表示"), 1u);
  EXPECT_EQ(sns.localPosition, (engine::Vec3{0, 0, 0}));
  EXPECT_FALSE(Started(backSound));
  MessageBox::Hide();

  // Sent without the helper, so that no frame runs between the two presses and the second arrives
  // before the way home has got going.
  engine::input::KeyDown({engine::Key::Escape});
  engine::input::KeyDown({engine::Key::Escape});  // pressed twice: one way home
  ASSERT_TRUE(harness_.AwaitBackground(
      [&] { return harness_.log().Count("ホームメニュー表示") == 2 && MenuShown(); }, 15s));
  EXPECT_TRUE(Started(backSound));
  EXPECT_EQ(sns.localPosition, Boot::kParkedPosition);
  harness_.RunFrames(30);
  EXPECT_EQ(harness_.log().Count("ホームメニュー表示"), 2u);
  // Also shows that the Escape pressed during the opening did not start the screen over.
  EXPECT_EQ(harness_.log().Count("SNSスクリーン表示開始"), 1u);
}

TEST_F(BootTest, TheMusicButtonOpensTheMusicScreenWhoseBackButtonStepsBackThenHome) {
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());
  ASSERT_TRUE(harness_.Tap("MusicButton"));
  ASSERT_TRUE(harness_.AwaitBackground([&] { return harness_.log().Contains("BackgroundMovie一時停止"); }, 10s));
  ExpectInOrder({"to:Music", "Musicsスクリーン表示開始", "Music　取得開始", "Music取得完了", "Musicsスクリーン表示完了"});
  // This is the line a section without a screen logs, as the gallery does, so its absence shows
  // that the button is wired to a real screen.
  EXPECT_FALSE(harness_.log().Contains("Musicスクリーンはまだありません"));
  harness_.RunFrames(kOverlayFadeFrames);
  ASSERT_NE(harness_.Find("GroupNode_1"), nullptr) << "the demo albums";
  ASSERT_TRUE(harness_.Tap("GroupNode_1"));
  harness_.RunFrames(40);
  EXPECT_TRUE(harness_.Find("ItemView")->activeSelf());

  // The longer path picks the music screen's own back button, since other screens have a node of
  // the same name.
  ASSERT_TRUE(harness_.Tap("Music/Header/BackButton"));  // back on the albums
  harness_.RunFrames(40);
  EXPECT_FALSE(harness_.Find("ItemView")->activeSelf());
  // The first press only left the album's items. The home menu's count stays at the boot's one
  // until the second press.
  EXPECT_EQ(harness_.log().Count("ホームメニュー表示"), 1u);
  ASSERT_TRUE(harness_.Tap("Music/Header/BackButton"));  // home
  ASSERT_TRUE(harness_.AwaitBackground(
      [&] { return harness_.log().Count("ホームメニュー表示") == 2 && MenuShown(); }, 15s));
  EXPECT_EQ(boot_->_musicsScreenController->node().localPosition, Boot::kParkedPosition);
}

TEST_F(BootTest, TheNewsAndColumnsButtonsOpenTheirScreensAndBackReturnsToTheHomeMenu) {
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());
  struct Route {
    const char* button;
    const char* shownLog;
    // A pointer to member lets one loop serve both screens. It is resolved against boot_ inside
    // the loop, and it requires both members to be declared as exactly SectionScreen pointers.
    Boot::SectionScreen* Boot::Controller::*screen;
  };
  // Counts the arrivals at the home menu so far, starting with the boot's. The return from the
  // news must bring the log to 2 and the return from the columns to 3; a plain Contains would be
  // satisfied by the boot's line.
  size_t homes = 1;
  for (const Route& route : {Route{"NewsButton", "Newsスクリーン表示完了", &Boot::Controller::_newsController},
                             Route{"ColumnButton", "Columnスクリーン表示完了", &Boot::Controller::_columnScreenController}}) {
    SCOPED_TRACE(route.button);
    Boot::SectionScreen* screen = boot_->*route.screen;
    ASSERT_NE(screen, nullptr) << "wired in the scene";
    ASSERT_TRUE(harness_.Tap(route.button));
    ASSERT_TRUE(harness_.AwaitBackground([&] { return harness_.log().Contains(route.shownLog); }, 15s))
        << harness_.log().All();
    harness_.RunFrames(kOverlayFadeFrames);
    EXPECT_EQ(screen->node().localPosition, (engine::Vec3{0, 0, 0}));
    EXPECT_EQ(screen->node().GetComponent<engine::CanvasGroup>()->alpha, 1);
    ASSERT_TRUE(harness_.Tap("BackButton"));
    ASSERT_TRUE(harness_.AwaitBackground([&] { return harness_.log().Count("ホームメニュー表示") == homes + 1 && MenuShown(); },
                                         15s));
    ++homes;
    EXPECT_EQ(screen->node().localPosition, Boot::kParkedPosition);
  }
  // The part shared by the lines for sections without a screen, so one check covers both buttons.
  EXPECT_FALSE(harness_.log().Contains("まだありません"));
}

TEST_F(BootTest, TapToStartAndTheSnsBackButtonPlayTheirSounds) {
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  engine::AudioSource& tapSound = SoundOf("TapToStartButton");
  engine::AudioSource& backSound = SoundOf("BackSE");
  // Clips load in the background. Without this wait a tap could come before its clip is ready, and
  // the silence would look like a missing sound.
  ASSERT_TRUE(harness_.AwaitBackground([&] { return Loaded(tapSound) && Loaded(backSound); }, 5s))
      << harness_.log().All();
  EXPECT_FALSE(Started(tapSound)) << "silent until tapped";

  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());
  EXPECT_TRUE(Started(tapSound));
  EXPECT_FALSE(Started(backSound));

  ASSERT_TRUE(harness_.Tap("SNSButton"));
  ASSERT_TRUE(harness_.AwaitBackground([&] { return harness_.log().Contains("SNSスクリーン表示完了"); }, 5s));
  harness_.RunFrames(kOverlayFadeFrames);
  EXPECT_FALSE(Started(backSound)) << "opening a section is not going back";
  ASSERT_TRUE(harness_.Tap("BackButton"));
  EXPECT_TRUE(Started(backSound));
}

TEST_F(BootTest, AnEnglishDeviceShowsTheCaptionsInEnglishAndKeepsTheEnglishSubLabels) {
  // Replaces the device after SetUp but before the boot, because the captions are chosen when the
  // init chain sets up localization.
  engine::Device::install(std::make_unique<EnglishDevice>(cache_));
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  // On this button the small label is the translated one and the large one is fixed, the reverse
  // of the menu tiles below.
  EXPECT_EQ(TextOf("TapToStartButton/SubLabel"), "Tap to start");
  EXPECT_EQ(TextOf("TapToStartButton/Label"), "TAP TO START");
  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());

  // The label follows the device's language while the subLabel is fixed English, so the two can
  // differ in more than case: the ticket tile reads "Tickets" over "TICKET", the video tile "Video
  // Channel" over "VIDEO".
  struct Tile {
    const char* button;
    const char* label;
    const char* subLabel;
  };
  const Tile tiles[] = {
      {"NewsButton", "News", "NEWS"},
      {"ColumnButton", "Column", "COLUMN"},
      {"MusicButton", "Music", "MUSIC"},
      {"GalleryButton", "Gallery", "GALLERY"},
      {"TicketButton", "Tickets", "TICKET"},
      {"SNSButton", "SNS", "SOCIAL"},
      {"YoutubeButton", "Video Channel", "VIDEO"},
      {"SystemButton", "Settings", "SYSTEM"},
      {"MovieButton", "Movies", "MOVIE"},
  };
  for (const auto& tile : tiles) {
    SCOPED_TRACE(tile.button);
    EXPECT_EQ(TextOf(std::string("Grid/") + tile.button + "/Label"), tile.label);
    EXPECT_EQ(TextOf(std::string("Grid/") + tile.button + "/SubLabel"), tile.subLabel);
  }
  EXPECT_EQ(TextOf("SNSList/Caption"), "Official Account");
  EXPECT_EQ(TextOf("SNSList/ListButton1/Detail"), "Check the latest updates");
}

TEST_F(BootTest, AStartupMovieThatCannotPlayContinuesTheBootAtOnce) {
  BreakMovie("boot_title_startupmovie.mp4");
  // Not BootToTitle, because the checks below look at a moment partway, before the title is shown.
  ASSERT_NO_FATAL_FAILURE(StartBoot());
  ASSERT_TRUE(harness_.AwaitBackground([&] { return harness_.log().Contains("FadeCanvesフェードアウト開始"); }, 5s));
  // Well before the three seconds the movie would have played.
  EXPECT_LT(harness_.engine().NowMs(), 2000);
  EXPECT_TRUE(harness_.log().Contains("boot_title_startupmovie.mp4"));
  // Counted as over: tap to start appears and leads on to the home menu.
  ASSERT_TRUE(harness_.AwaitBackground(
      [&] { return harness_.log().Contains("start button showed") && harness_.log().Contains("Show TitleController"); },
      30s));
  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());
}

TEST_F(BootTest, AMenuMovieThatCannotPlayStillShowsTheHomeMenuOverTheStillBackground) {
  BreakMovie("BG.mp4");
  ASSERT_NO_FATAL_FAILURE(BootToTitle());
  ASSERT_NO_FATAL_FAILURE(TapToStartToHome());
  // The opposite of the normal boot, where this image is switched off once the menu movie covers
  // it.
  EXPECT_TRUE(harness_.Find("BackgroundImage")->activeSelf());
  EXPECT_EQ(MovieLayer().target->color.a, 0) << "the empty layer lets the still background show";
  EXPECT_TRUE(harness_.log().Contains("メニュー動画を再生できないため"));
  EXPECT_TRUE(MenuGroup().interactable);

  // Back from a section comes home the same way.
  ASSERT_TRUE(harness_.Tap("SNSButton"));
  // The pause line is logged even though no movie was playing, so it can still mark the end of the
  // opening.
  ASSERT_TRUE(harness_.AwaitBackground([&] { return harness_.log().Contains("BackgroundMovie一時停止"); }, 5s));
  harness_.RunFrames(kOverlayFadeFrames);
  ASSERT_TRUE(harness_.Tap("BackButton"));
  ASSERT_TRUE(harness_.AwaitBackground(
      [&] { return harness_.log().Count("ホームメニュー表示") == 2 && MenuShown(); }, 15s));
  EXPECT_TRUE(harness_.Find("BackgroundImage")->activeSelf());
}

}  // namespace
}  // namespace Tessera::Test
