// The init chain against the reference server and fixture servers: the state
// order, the one initialised event, the failure dialogs with retry and quit,
// the token wait, and a translation table that lacks the dialog's keys.

#include "core/LoadingMask.h"
#include "core/PushSettings.h"
#include "platform/desktop/push.h"
#include "server/testing/reference_server.h"
#include "store/FileManager.h"
#include "tests/app/app_test_support.h"
#include "tests/support/fixture_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = App::AppState;
using ::testing::HasSubstr;
using ::testing::Not;

// Content for a token file written before Init, which makes a test start as a later launch instead
// of a first one.
constexpr const char* kStoredToken = "tok-stored-8a21";
// Nothing listens on the discard port: requests there are refused.
constexpr const char* kNowhere = "http://127.0.0.1:9/";

// The complete text of the dialog, code line included, so a changed translation, line break or
// code fails the comparison.
const std::string kNetworkMessage = "ネットワークを確認してください。\n(Code:00001)";
const std::string kServerErrorMessage = "サーバー側でエラーが発生しました。\nしばらくしてから再度お試しください。\n(Code:99999)";

// The addresses are asked of the server object, so it has to exist before the configuration is
// written. The app id and the development token keep the defaults of AppServer.
AppServer ReferenceAddresses(const Testing::ReferenceServer& reference) {
  return {.apiUrl = reference.ApiUrl(), .apiVer = reference.ApiVer(), .monitorUrl = reference.MonitorUrl()};
}

// Both the API and the monitor are refused here, so a chain that ends well with these addresses
// did so without an answer from either.
AppServer Nowhere() { return {.apiUrl = std::string(kNowhere) + "api/", .monitorUrl = std::string(kNowhere) + "status"}; }

// Lines that must appear, each after the one before.
void ExpectInOrder(const tessera::testing::LogCapture& log, const std::vector<std::string>& lines) {
  // Index of the first log line still open to a match. A hit at 4 moves it to 5, so one log line
  // cannot satisfy two entries of the list.
  int at = 0;
  for (const auto& line : lines) {
    int found = log.IndexOf(line, at);
    // A fatal assertion leaves only this helper, and the calling test runs on. Stopping here keeps
    // one missing line from being reported again for every entry after it.
    ASSERT_GE(found, 0) << "missing after line " << at << ": " << line;
    at = found + 1;
  }
}

TEST_F(AppTest, TheChainPassesStatesOneToSixAndRaisesInitializedOnceAfterRegistration) {
  Testing::ReferenceServer reference;
  // Has to come before Init, which reads the configuration from the file this call writes and
  // registers.
  ConfigureApp(ReferenceAddresses(reference));
  push_->token = kPushToken;

  App::Init(*boot_);
  // Init only starts the chain and returns; the steps run in later frames, so the flag cannot be
  // set yet.
  EXPECT_FALSE(App::Initialized());
  ASSERT_TRUE(AwaitInitialized());
  // Runs on past the event, so that a second event or a surplus state change would show up in the
  // checks below.
  harness_.RunFrames(60);

  EXPECT_EQ(states_, StatesOneToSix());
  EXPECT_EQ(initializedCalls_, 1);
  // The state and the token file are sampled inside the OnInitialized handler. Looking at them
  // here instead would also accept a registration that finished after the event.
  EXPECT_EQ(stateAtInitialized_, State::EndInitDeviceIdentifier);
  EXPECT_TRUE(tokenFileAtInitialized_) << "raised before the registration stored its token";
  EXPECT_EQ(App::DeviceToken(), kPushToken);
  EXPECT_EQ(harness_.log().Count("show dialog:"), 0u);

  // The boot scene is built as a bare root with a name and nothing else, so this node can only
  // have been added by the chain.
  engine::Node* settings = boot_->Find(std::string(App::PushSettingsName));
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(settings->GetComponent<Push::Settings>(), nullptr);
  EXPECT_EQ(settings->GetComponent<Push::Settings>()->Channel, "fanclub-news");

  // The steps are not simple pairs: the check for initial data begins before the push setup and
  // ends only after the Manager step has begun. The order here therefore pins where the steps
  // overlap as well as their sequence.
  ExpectInOrder(harness_.log(), {"アプリ設定読み込み : Assets/Resources/config.yml", "[BEGIN] ローカライズ初期化",
                                 "[END] ローカライズ初期化", "[BEGIN] 初期データ存在確認", "[BEGIN] プッシュ通知初期化",
                                 "[END] プッシュ通知初期化", "[BEGIN] Manager初期化", "[END] 初期データ存在確認",
                                 "[END] Manager初期化", "[BEGIN] デバイストークン取得", "デバイストークン取得しました : ",
                                 "[END] デバイストークン取得", "[BEGIN] デバイス固有情報取得", "データ取得成功",
                                 "アプリ初期化処理完了", "[END] デバイス固有情報取得"});
  std::string log = harness_.log().All();
  EXPECT_THAT(log, Not(HasSubstr(kPushToken)));
  // The registration's token is known only from the file it was stored in, so it is read back to
  // search the log for it.
  std::string accessToken = File::Manager::ReadDeviceIdentifierFile();
  // An empty text is a substring of every log, so without this stop an unreadable file would be
  // reported as a leaked token.
  ASSERT_FALSE(accessToken.empty());
  EXPECT_THAT(log, Not(HasSubstr(accessToken)));
}

TEST_F(AppTest, ASecondInitOnAReloadedBootSceneRunsTheWholeChainAgain) {
  Testing::ReferenceServer reference;
  ConfigureApp(ReferenceAddresses(reference));
  App::Init(*boot_);
  ASSERT_TRUE(AwaitInitialized());

  // The second run works on a root of its own; boot_ still refers to the root of the first scene
  // and is not used again.
  harness_.engine().ResetScene();
  engine::Node& boot = harness_.Build("root: {name: Boot}");
  App::Init(boot);
  // Waits for the count, not for the initialised flag, because only the count tells the second
  // event from the first.
  ASSERT_TRUE(Await([&] { return initializedCalls_ == 2; }));
  harness_.RunFrames(60);

  std::vector<State> twice = StatesOneToSix();
  twice.insert(twice.end(), twice.begin(), twice.end());
  EXPECT_EQ(states_, twice);
  EXPECT_EQ(initializedCalls_, 2);
  // The node is looked up under the new root, so a settings node left over from the first run
  // would not satisfy this.
  EXPECT_NE(boot.Find(std::string(App::PushSettingsName)), nullptr);
  EXPECT_EQ(harness_.log().Count("アプリ初期化処理完了"), 2u);
}

TEST_F(AppTest, FirstLaunchOfflineShowsTheNetworkDialogUntilARetryFindsTheServerBack) {
  Testing::ReferenceServer reference;
  ConfigureApp(ReferenceAddresses(reference));
  // Stopped only after its addresses went into the configuration. That file is not written again
  // after Restart, so the server has to come back at the same addresses.
  reference.Stop();
  online_->online = false;

  App::Init(*boot_);
  ASSERT_TRUE(AwaitDialog());
  EXPECT_EQ(Caption(), "エラー");
  EXPECT_EQ(Message(), kNetworkMessage);
  EXPECT_EQ(ButtonLabel(), "リトライ");
  EXPECT_EQ(ButtonTemplate(), "GreenButton");
  // The chain stands in its fifth state while the dialog is open: the step has begun, and its end
  // is not announced until a registration succeeds.
  EXPECT_EQ(App::appState(), State::BeginInitDeviceIdentifier);
  EXPECT_EQ(initializedCalls_, 0);

  // Still offline: the same dialog again.
  PressButton();
  ASSERT_TRUE(AwaitDialog());
  // One line for each failed attempt: the launch and the first retry. It also proves that this
  // dialog is a new one and not the first still open.
  EXPECT_EQ(harness_.log().Count("データ取得失敗"), 2u);
  EXPECT_EQ(Message(), kNetworkMessage);
  EXPECT_EQ(ButtonLabel(), "リトライ");
  EXPECT_EQ(App::appState(), State::BeginInitDeviceIdentifier);
  EXPECT_EQ(initializedCalls_, 0);

  reference.Restart();
  online_->online = true;
  PressButton();
  ASSERT_TRUE(AwaitInitialized());
  harness_.RunFrames(60);
  EXPECT_EQ(initializedCalls_, 1);
  // Three attempts were made, yet the fifth state appears once: a retry repeats the request
  // without announcing the step again.
  EXPECT_EQ(states_, StatesOneToSix());
  EXPECT_TRUE(tokenFileAtInitialized_);
  EXPECT_FALSE(MessageBox::IsOpen());
  // The mask may not exist at all, which counts as hidden, hence the null test before the
  // visibility.
  EXPECT_FALSE(LoadingMask::instance() && LoadingMask::instance()->IsVisible()) << "the retry's overlay is gone";
  // Still two, since the third attempt succeeded and adds no failure line.
  EXPECT_EQ(harness_.log().Count("データ取得失敗"), 2u);
}

TEST_F(AppTest, ALaterLaunchOfflineCompletesWithoutADialog) {
  ConfigureApp(Nowhere());
  // The stored registration is what separates this launch from the one above: with it, being
  // offline is no failure.
  WriteTokenFile(kStoredToken);
  online_->online = false;

  App::Init(*boot_);
  // The fixture's push token ends the token wait on its first tick, so 600 frames are plenty; a
  // wait that ran its full 1601 ticks would fail here.
  ASSERT_TRUE(harness_.RunUntil([] { return App::Initialized(); }, 600));
  harness_.RunFrames(60);
  EXPECT_EQ(states_, StatesOneToSix());
  EXPECT_EQ(initializedCalls_, 1);
  EXPECT_EQ(harness_.log().Count("show dialog:"), 0u);
  EXPECT_FALSE(harness_.log().Contains("_reuqest.Fetchコール")) << "no request while offline";
}

// ---- maintenance, against the reference server's status monitor

struct MaintenanceCase {
  // Serves both as the printed form of the case and, with its spaces replaced, as the test's name.
  const char* what;
  // Both ends are Unix times in seconds; the case with zeros stands for an entry that names no
  // window.
  std::int64_t beginAt;
  std::int64_t endAt;
  std::string message;
};

const std::string kUnderMaintenance = "現在メンテナンス中です。";
const std::string kApology =
    "ご利用のお客様には、ご迷惑をおかけし申し訳ございませんが、何卒ご理解・ご協力いただきますようお願い申し上げます。";

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type. Without it a failure would print the struct as raw bytes.
void PrintTo(const MaintenanceCase& c, std::ostream* os) { *os << c.what; }

class MaintenanceTest : public AppTest, public ::testing::WithParamInterface<MaintenanceCase> {};

TEST_P(MaintenanceTest, TheNoticeShowsTheWindowWhenItHasOneAndARetryAfterItResumes) {
  const MaintenanceCase& c = GetParam();
  Testing::ReferenceServer reference;
  ConfigureApp(ReferenceAddresses(reference));
  // The 1 equals the default appId of AppServer, which ConfigureApp wrote into the configuration
  // above.
  reference.SetMaintenance(1, true, c.beginAt, c.endAt);

  App::Init(*boot_);
  ASSERT_TRUE(AwaitDialog());
  // Maintenance is told apart from a failure by its caption, though it offers the same green retry
  // button as the network dialog.
  EXPECT_EQ(Caption(), "確認");
  EXPECT_EQ(Message(), c.message);
  EXPECT_EQ(ButtonLabel(), "リトライ");
  EXPECT_EQ(ButtonTemplate(), "GreenButton");
  EXPECT_EQ(initializedCalls_, 0);

  // Lifted before the press, so that the retry already finds the service open and can finish the
  // chain.
  reference.SetMaintenance(1, false);
  PressButton();
  ASSERT_TRUE(AwaitInitialized());
  harness_.RunFrames(30);
  EXPECT_EQ(initializedCalls_, 1);
  EXPECT_EQ(states_, StatesOneToSix());
  EXPECT_FALSE(LoadingMask::instance() && LoadingMask::instance()->IsVisible()) << "the retry's overlay is gone";
}

// The start 1700000000 is 22:13:20 UTC on 14 November 2023. In the zone nine hours east that SetUp
// fixes, this is 07:13 on the 15th, and 3600 seconds later it is 08:13; the seconds are not shown.
INSTANTIATE_TEST_SUITE_P(
    Windows, MaintenanceTest,
    ::testing::Values(
        MaintenanceCase{"with a window", 1700000000, 1700003600,
                        kUnderMaintenance + "\n\n期間 : 2023/11/15 07:13 - 2023/11/15 08:13\n\n"
                                            "※メンテナンス期間は、予告なく変更される場合があります。"},
        MaintenanceCase{"without a window", 0, 0, kUnderMaintenance + "\n\n" + kApology}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "with a window" becomes
      // "with_a_window". The names must also differ from one another within the suite.
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// ---- the other rows of the failure table, against a fixture server

struct FailureCase {
  const char* what;
  // Runs after the default status route is set and before Init, so a row can replace that route or
  // add one for the registration.
  std::function<void(FixtureServer&)> arrange;
  const char* caption;
  std::string message;
  const char* button;
  const char* buttonTemplate;
  // True when the button must ask the app to quit, false when it must start another attempt.
  bool quits;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class FailureDialogTest : public AppTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Each test gets a fresh fixture object, so routes and request counts do not carry over from one
  // row to the next.
  FixtureServer server_;
};

// Joined from the "/api/" base, the default apiVer "v1" of AppServer and the endpoint. A change to
// either of the first two has to be repeated here, or the routes and counts miss the request.
constexpr const char* kRegistration = "/api/v1/users/device_identifier";

TEST_P(FailureDialogTest, TheReasonChoosesTheDialogAndItsButton) {
  const FailureCase& c = GetParam();
  ConfigureApp({.apiUrl = server_.Url("/api/"), .monitorUrl = server_.Url("/status")});
  // An empty document lets the chain get past the status check, which the registration rows need
  // in order to reach their own failure.
  server_.Route("GET", "/status", Reply{.body = "{}"});
  c.arrange(server_);

  App::Init(*boot_);
  ASSERT_TRUE(AwaitDialog());
  EXPECT_EQ(Caption(), c.caption);
  EXPECT_EQ(Message(), c.message);
  EXPECT_EQ(ButtonLabel(), c.button);
  EXPECT_EQ(ButtonTemplate(), c.buttonTemplate);

  // Taken before the press, so the comparison sees only requests that the button itself caused.
  size_t registrationsBefore = server_.Count(kRegistration);
  PressButton();
  harness_.RunFrames(5);
  if (c.quits) {
    // Zero is the requested exit code, which differs from no request at all; that case tests false
    // in the other branch.
    EXPECT_EQ(harness_.engine().QuitRequested(), 0);
    EXPECT_EQ(server_.Count(kRegistration), registrationsBefore) << "no retry";
  } else {
    EXPECT_FALSE(harness_.engine().QuitRequested());
    // The first line belongs to the failure that opened the dialog, the second to the retry. It
    // has to be awaited, because the retry fails only once its own request has timed out.
    EXPECT_TRUE(Await([&] { return harness_.log().Count("データ取得失敗") == 2; })) << "retried";
  }
  EXPECT_EQ(initializedCalls_, 0);
}

// The delay of 2500 ms outlasts the RequestTimeout of 1 in the configuration. The same delay gives
// different dialogs: on the registration it ends in the quitting one, on the status monitor in the
// network one with a retry. A status document cut off in the middle counts as a server error, not
// as a network problem.
INSTANTIATE_TEST_SUITE_P(
    Rows, FailureDialogTest,
    ::testing::Values(
        FailureCase{"server error on registration",
                    [](FixtureServer& s) { s.Route("POST", kRegistration, Reply{.status = 500}); }, "エラー",
                    kServerErrorMessage, "OK", "BlueButton", true},
        // A first start: no token file. The registration's own failures carry no
        // reason, so even a time-out gets the server-error dialog, which quits.
        FailureCase{"registration slower than the timeout",
                    [](FixtureServer& s) { s.Route("POST", kRegistration, Reply{.body = "{}", .delay = 2500ms}); },
                    "エラー", kServerErrorMessage, "OK", "BlueButton", true},
        FailureCase{"unreadable status document",
                    [](FixtureServer& s) { s.Route("GET", "/status", Reply{.body = "{\"maint"}); }, "エラー",
                    kServerErrorMessage, "OK", "BlueButton", true},
        FailureCase{"status monitor too slow",
                    [](FixtureServer& s) { s.Route("GET", "/status", Reply{.body = "{}", .delay = 2500ms}); },
                    "エラー", kNetworkMessage, "リトライ", "GreenButton", false}),
    [](const auto& info) {
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST_F(AppTest, QuittingFromTheFatalDialogAsksForExitCodeZeroWithTheLogOnDisk) {
  FixtureServer server;
  ConfigureApp({.apiUrl = server.Url("/api/"), .monitorUrl = server.Url("/status")});
  server.Route("GET", "/status", Reply{.status = 503});
  fs::path logFile = dir_ / "app.log";
  // Set before Init, so that the failure line of the chain goes to the file too.
  engine::log::SetFile(logFile.string());

  App::Init(*boot_);
  ASSERT_TRUE(AwaitDialog());
  // Only the OK button quits. With a retry button the press below would start a new attempt, and
  // the rest of the test would prove nothing.
  ASSERT_EQ(ButtonLabel(), "OK");
  EXPECT_FALSE(harness_.engine().QuitRequested());
  PressButton();

  EXPECT_EQ(harness_.engine().QuitRequested(), 0);
  // Read before the file is closed: the quit itself must have flushed it.
  std::string written = ReadFile(logFile);
  engine::log::SetFile("");
  EXPECT_THAT(written, HasSubstr("データ取得失敗"));
  // Written by the press itself, shortly before the quit, so its presence shows that the latest
  // lines reached the disk as well.
  EXPECT_THAT(written, HasSubstr("Click button : Blue"));
}

// ---- the token wait: counted ticks, not time

struct TokenCase {
  const char* what;
  // NoToken keeps the fixture's push layer with its token cleared; the other two install the
  // desktop layer, told either to withhold a token or to issue one.
  enum class Layer { NoToken, DesktopNone, DesktopIssued } layer;
  // The length of a simulated frame. It varies between rows to show that the wait does not depend
  // on it.
  double frameSeconds;
  // Whether the configuration offers a token to fall back on when the push layer delivers none.
  bool developmentToken;
  uint64_t ticks;  // frames from the step's beginning to its end
  const char* logLine;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.what; }

class TokenWaitTest : public AppTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenWaitTest, TheWaitEndsOnTheFirstTickWithATokenOrElseOnThe1601st) {
  const TokenCase& c = GetParam();
  AppServer addresses = Nowhere();
  // Without a value ConfigureApp leaves the DevelopmentDeviceToken line out of the file
  // altogether.
  if (!c.developmentToken) addresses.developmentToken.reset();
  ConfigureApp(addresses);
  // Offline with a stored registration: the chain ends without the network.
  WriteTokenFile(kStoredToken);
  online_->online = false;
  // SetUp put a token there, which would end the wait on its first tick.
  push_->token.reset();
  if (c.layer != TokenCase::Layer::NoToken) {
    auto offered = c.layer == TokenCase::Layer::DesktopIssued ? engine::DesktopPush::Token::Issued
                                                              : engine::DesktopPush::Token::None;
    engine::Push::install(std::make_unique<engine::DesktopPush>(dir_ / "push", offered));
  }
  std::optional<uint64_t> begun, ended;
  // Added beside the fixture's own handler, which keeps filling states_ for the check at the end.
  App::OnChangeAppState += [&](State state) {
    if (state == State::BeginInitDeviceToken) begun = harness_.engine().FrameCount();
    if (state == State::EndInitDeviceToken) ended = harness_.engine().FrameCount();
  };

  App::Init(*boot_);
  // The limit of 2500 frames leaves room beyond the 1601 ticks, so a wait that is too long shows
  // up as a wrong count, not as a time-out here.
  ASSERT_TRUE(harness_.RunUntil([] { return App::Initialized(); }, 2500, c.frameSeconds));
  ASSERT_TRUE(begun && ended);
  EXPECT_EQ(*ended - *begun, c.ticks);
  EXPECT_TRUE(harness_.log().Contains(c.logLine));
  if (c.layer == TokenCase::Layer::DesktopIssued) {
    std::string desktopToken = ReadFile(dir_ / "push" / "push-token");
    // The length is checked first: an empty token would be found in any log and make the search
    // below fail for the wrong reason.
    ASSERT_EQ(desktopToken.size(), 32u);
    EXPECT_EQ(App::DeviceToken(), desktopToken);
    EXPECT_THAT(harness_.log().All(), Not(HasSubstr(desktopToken)));
  } else if (c.developmentToken) {
    // The wait failed, yet the app has a token: the one from the configuration steps in.
    EXPECT_EQ(App::DeviceToken(), kDevelopmentToken);
  } else {
    // Having no token at all does not stop the chain, as the six states below confirm.
    EXPECT_EQ(App::DeviceToken(), std::nullopt);
  }
  EXPECT_EQ(states_, StatesOneToSix());
}

// At 1/60 second 1601 frames last about 27 seconds, at 0.25 about 400. The same count in both rows
// rules out a limit measured in time.
INSTANTIATE_TEST_SUITE_P(
    Layers, TokenWaitTest,
    ::testing::Values(
        TokenCase{"no_token", TokenCase::Layer::NoToken, 1.0 / 60, true, 1601, "デバイストークン取得失敗"},
        TokenCase{"no_token_on_long_frames", TokenCase::Layer::NoToken, 0.25, true, 1601, "デバイストークン取得失敗"},
        TokenCase{"no_token_and_no_development_token", TokenCase::Layer::NoToken, 1.0 / 60, false, 1601,
                  "デバイストークン取得失敗"},
        TokenCase{"desktop_layer_set_to_no_token", TokenCase::Layer::DesktopNone, 1.0 / 60, true, 1601,
                  "デバイストークン取得失敗"},
        TokenCase{"desktop_token", TokenCase::Layer::DesktopIssued, 1.0 / 60, true, 1, "デバイストークン取得しました : "}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- bad input

TEST_F(AppTest, ATableWithoutTheDialogKeysThrowsIntoTheBarrierAndTheAppRunsOn) {
  ConfigureApp(Nowhere());
  // Offline and without a token file the registration must fail, which is what calls for the
  // dialog.
  online_->online = false;
  // A table that loaded, but holds none of the keys the failure dialog needs.
  Localize::Datas = {Language{{"ホーム", "Home", "主页", "主頁", "홈", "Beranda", "Início", "Startseite"}}};

  // The table was filled before Init and has to survive the localisation step; if that step
  // replaced it, the missing key would never be met.
  App::Init(*boot_);
  ASSERT_TRUE(harness_.WaitForLog("exception in", 600));
  EXPECT_TRUE(harness_.log().Contains("指定された翻訳がありません key = \"ネットワークを確認してください。\""));
  // The exception leaves the chain in its fifth state, with no dialog that could offer a retry.
  EXPECT_EQ(App::appState(), State::BeginInitDeviceIdentifier);

  // Started after the exception, so it can fire only if later frames still run.
  bool fired = false;
  engine::StartSingleShot(100, [&] { fired = true; });
  harness_.RunFrames(30);
  EXPECT_TRUE(fired) << "the frame loop goes on";
  EXPECT_FALSE(harness_.engine().QuitRequested());
  EXPECT_FALSE(MessageBox::IsOpen());
  EXPECT_EQ(initializedCalls_, 0);
}

TEST_F(AppTest, AConfigurationThatDoesNotLoadStopsTheChainBeforeItsFirstStep) {
  struct Case {
    const char* what;
    // The first text is not valid YAML; the second parses but holds a key the configuration does
    // not know. Both must be refused alike.
    const char* text;
  } cases[] = {{"malformed", "app: [unclosed"}, {"undeclared key", "app: {Name: x}\nbogus: 1\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset drops the handler from SetUp, so the recorder is attached again for each case.
    App::Reset();
    states_.clear();
    App::OnChangeAppState += [this](State state) { states_.push_back(state); };
    auto file = dir_ / (std::string("config-") + c.what + ".yml");
    WriteFile(file, c.text);
    ConfigProvider::SetSourceFile(file.string());
    // Cleared so that the checks below cannot be met by lines of the case before.
    harness_.log().Clear();

    App::Init(*boot_);
    // Gives a chain that wrongly started enough frames to reveal itself by a state or a log line.
    harness_.RunFrames(120);
    EXPECT_TRUE(states_.empty());
    EXPECT_FALSE(harness_.log().Contains("[BEGIN] ローカライズ初期化"));
    // The line names the shipped file even though SetSourceFile points elsewhere, so it does not
    // tell which file was read.
    EXPECT_TRUE(harness_.log().Contains("アプリ設定読み込み : Assets/Resources/config.yml"));
    EXPECT_TRUE(harness_.log().Contains("アプリ設定の読み込みに失敗しました"));
  }
}

}  // namespace
}  // namespace Tessera::Test
