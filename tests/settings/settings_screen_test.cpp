// The settings screen built from its template, after the init chain against
// the reference server or a fixture server: the rows and their captions, the
// version dialog on each platform, the policy views (downloaded, then read
// from the cache; no policy to show; bad files; dragged and wheeled to their
// ends), the inquiry form typed in and read back from the server's store, its
// refusals and failures, one send per tap, the field limits for typed and
// pasted texts, Tab through the fields, the message kept in view at the caret,
// the end of the edit when the form closes, and Escape as back.

#include "core/LoadingMask.h"
#include "platform/clipboard.h"
#include "platform/engine/ui/text_layout.h"
#include "settings/ScreenController.h"
#include "store/Policies.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/fixture_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Systems::ScreenController;
using engine::Key;
using engine::KeyEvent;

constexpr const char* kNoPolicy = "表示できるポリシーがありません。";
constexpr const char* kPolicies = "/api/v1/policies";
constexpr const char* kDownload = "/api/v1/apps/download";
constexpr const char* kInquiry = "/api/v1/inquiry/send";
// A little longer than the loading overlay's 0.1 s fade out.
constexpr int kOverlayFadeFrames = 12;

std::string DemoPolicy(const std::string& name) {
  std::ifstream in(fs::path(TESSERA_SOURCE_DIR) / "server/demo/policies" / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The four texts of the form, in the order the server stores them.
struct Form {
  std::string from, name, title, str;
};

class SettingsScreenTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Store::Policies::Reset();
    canvas_ = &harness_.Build(
        "root: {name: Canvas, rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}, components: [{type: Canvas}]}");
  }
  void TearDown() override {
    Store::Policies::Reset();
    SettingsTest::TearDown();
  }

  Testing::ReferenceServer& Reference() {
    if (!reference_) reference_ = std::make_unique<Testing::ReferenceServer>();
    return *reference_;
  }
  AppServer OnReference() {
    return {.apiUrl = Reference().ApiUrl(), .apiVer = Reference().ApiVer(), .monitorUrl = Reference().MonitorUrl()};
  }
  // A fixture server that registers the device and answers the status check;
  // the test routes the rest.
  AppServer OnFixture() {
    fixture_.Route("GET", "/status", Reply{.body = "{}"});
    fixture_.Route("POST", "/api/v1/users/device_identifier",
                   Reply{.body = R"({"fernet_token": "tok-settings", "member_id": "m1", "app_id": 1, "device_type": "other"})"});
    return {.apiUrl = fixture_.Url("/api/"), .monitorUrl = fixture_.Url("/status")};
  }
  void PoliciesOnFixture(const std::string& privacyPath) {
    fixture_.Route("GET", kPolicies,
                   Reply{.body = R"([{"id": 1, "app_id": 1, "privacy_filepath": ")" + privacyPath +
                                 R"(", "service_filepath": ""}])"});
  }

  // The screen from its template; its rows wait for the init chain.
  void BuildScreen() {
    engine::Node* node = harness_.Instantiate("Boot/System", canvas_);
    ASSERT_NE(node, nullptr);
    screen_ = node->GetComponent<ScreenController>();
    ASSERT_NE(screen_, nullptr);
    // As the boot controller goes back, without the menu movie.
    screen_->OnBackButtonClick = [this] { screen_->Hide([this] { ++left_; }); };
    harness_.RunFrames(1);
  }
  // The init chain: configuration, localisation, registration, token file.
  void InitApp(const AppServer& server) {
    ConfigureApp(server);
    App::Init(*boot_);
    ASSERT_TRUE(AwaitInitialized()) << harness_.log().All();
  }
  void Start(const AppServer& server) {
    ASSERT_NO_FATAL_FAILURE(InitApp(server));
    ASSERT_NO_FATAL_FAILURE(BuildScreen());
  }

  // As the boot controller opens a section: at its place, then Show. Waits
  // until it is shown and the loading overlay has gone.
  bool Open() {
    screen_->node().localPosition = {0, 0, 0};
    int before = shown_;
    screen_->Show([this] { ++shown_; });
    if (!Await([&] { return shown_ > before; })) return false;
    harness_.RunFrames(kOverlayFadeFrames);
    return true;
  }
  // As the boot controller goes back. True when the screen itself left.
  bool Back() {
    int before = left_;
    screen_->Hide([this] { ++left_; });
    harness_.RunFrames(10);
    return left_ > before;
  }

  engine::Node& Node(const std::string& path) const { return *harness_.Find(path); }
  bool Active(const std::string& path) const { return Node(path).activeInHierarchy(); }
  engine::Text& PolicyText(const std::string& view) const { return TextAt(view + "/Scroller/Text"); }
  engine::ScrollView& Scroller(const std::string& view) const {
    return *Node(view + "/Scroller").GetComponent<engine::ScrollView>();
  }
  // Opens a policy view and waits until its text is there and the cover gone.
  void OpenPolicy(const std::string& row, const std::string& view) {
    ASSERT_TRUE(harness_.Tap(row));
    ASSERT_TRUE(Active(view));
    ASSERT_TRUE(Await([&] { return !Active("CoverView"); })) << harness_.log().All();
  }

  void OpenForm() {
    ASSERT_TRUE(harness_.Tap("InquiryMenuNode"));
    ASSERT_TRUE(Active("InquiryView"));
  }
  void Fill(const Form& form) {
    ASSERT_NO_FATAL_FAILURE(Type("InputFrom", form.from));
    ASSERT_NO_FATAL_FAILURE(Type("InputName", form.name));
    ASSERT_NO_FATAL_FAILURE(Type("InputTitle", form.title));
    ASSERT_NO_FATAL_FAILURE(Type("InputStr", form.str));
  }
  Form Shown() const {
    return {FieldAt("InputFrom").text(), FieldAt("InputName").text(), FieldAt("InputTitle").text(),
            FieldAt("InputStr").text()};
  }
  // Taps send and waits for the outcome's dialog; returns its caption and message.
  std::pair<std::string, std::string> Send() {
    EXPECT_TRUE(harness_.Tap("SendButton"));
    EXPECT_TRUE(AwaitDialogWith(1)) << harness_.log().All();
    auto said = std::make_pair(Caption(), Message());
    EXPECT_EQ(ButtonLabel(), "OK");
    EXPECT_EQ(ButtonTemplate(), "BlueButton");
    PressButtonAt(0);
    harness_.RunFrames(kOverlayFadeFrames);
    return said;
  }
  static std::pair<std::string, std::string> Sent() { return {"完了", "お問い合わせの送信が完了しました"}; }
  static std::pair<std::string, std::string> Failed() { return {"エラー", "送信に失敗しました"}; }

  engine::Node* canvas_ = nullptr;
  ScreenController* screen_ = nullptr;
  int shown_ = 0, left_ = 0;
  std::unique_ptr<Testing::ReferenceServer> reference_;
  FixtureServer fixture_;
};

// ---- the list

TEST_F(SettingsScreenTest, TheRowsShowTheirCaptionsOnceTheAppIsInitialisedAndTheirLabelsInTheDevicesLanguage) {
  struct Row {
    const char* node;
    const char* caption;
    const char* japanese;
    const char* english;
  } rows[] = {
      {"AppVersionMenuNode", "Version", "バージョン情報", "Version information"},
      {"ClearCacheMenuNode", "Clear Cache", "キャッシュの削除", "Clear the cache"},
      {"InquiryMenuNode", "Inqury / Bug Report", "お問い合わせ・不具合報告", "Contact us / Report a bug"},
      {"PrivacyPolicyMenuNode", "PrivaryPolicy", "プライバシーポリシー", "Privacy policy"},
      {"ServicePolicyMenuNode", "ServicePolicy", "利用規約", "Terms of service"},
  };
  for (auto language : {engine::SystemLanguage::Japanese, engine::SystemLanguage::English}) {
    const bool english = language == engine::SystemLanguage::English;
    SCOPED_TRACE(english ? "English" : "Japanese");
    device_->language = language;
    App::Reset();
    Localize::Datas.clear();
    harness_.engine().ResetScene();
    canvas_ = &harness_.Build(
        "root: {name: Canvas, rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}, components: [{type: Canvas}]}");
    boot_ = &harness_.Build("root: {name: Boot}");
    ASSERT_NO_FATAL_FAILURE(BuildScreen());
    harness_.RunFrames(10);
    for (const auto& row : rows) EXPECT_EQ(TextAt(std::string(row.node) + "/Image/Text").text, "") << row.node;

    ASSERT_NO_FATAL_FAILURE(InitApp(OnReference()));
    harness_.RunFrames(2);
    for (const auto& row : rows) {
      SCOPED_TRACE(row.node);
      EXPECT_EQ(TextAt(std::string(row.node) + "/Image/Text").text, row.caption);
      EXPECT_EQ(TextAt(std::string(row.node) + "/Image/ShadowText").text, row.caption);
      EXPECT_EQ(TextAt(std::string(row.node) + "/Image/Label").text, english ? row.english : row.japanese);
    }
    EXPECT_EQ(TextAt("System/Header/Title").text, english ? "Settings" : "設定");
    EXPECT_EQ(TextAt("BottomMenu/AppName").text, "Tessera");
    // The form's captions are translated when it first shows.
    ASSERT_TRUE(Open());
    ASSERT_NO_FATAL_FAILURE(OpenForm());
    harness_.RunFrames(1);
    EXPECT_EQ(TextAt("InputStrLabel").text, english ? "Message" : "お問い合わせ内容");
    EXPECT_EQ(TextAt("SendButton/Label").text, english ? "Send" : "送信する");
  }
}

TEST_F(SettingsScreenTest, TheVersionDialogNamesTheAppTheVersionAndTheBuildOfThePlatform) {
  ASSERT_NO_FATAL_FAILURE(Start(OnReference()));
  ASSERT_TRUE(Open());
  struct Case {
    engine::RuntimePlatform platform;
    const char* message;
  } cases[] = {
      {engine::RuntimePlatform::LinuxDesktop, "Tessera ver 2.0.4 (build:(none))"},
      {engine::RuntimePlatform::WindowsDesktop, "Tessera ver 2.0.4 (build:(none))"},
      {engine::RuntimePlatform::MacDesktop, "Tessera ver 2.0.4 (build:(none))"},
      {engine::RuntimePlatform::Android, "Tessera ver 2.0.4 (build:224)"},
      {engine::RuntimePlatform::IPhone, "Tessera ver 2.0.4 (build:72)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    device_->platform = c.platform;
    ASSERT_TRUE(harness_.Tap("AppVersionMenuNode"));
    ASSERT_TRUE(AwaitDialogWith(1));
    EXPECT_EQ(Caption(), "version");
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(ButtonLabel(), "OK");
    EXPECT_EQ(ButtonTemplate(), "BlueButton");
    PressButtonAt(0);
    EXPECT_FALSE(MessageBox::IsOpen());
  }
}

// ---- the policy views

TEST_F(SettingsScreenTest, ThePolicyViewsShowTheDemoTextsDownloadedOnTheFirstOpenAndReadFromTheCacheAfter) {
  ASSERT_NO_FATAL_FAILURE(Start(OnReference()));
  ASSERT_TRUE(Open());
  struct Case {
    const char* row;
    const char* view;
    const char* file;
  } cases[] = {
      {"PrivacyPolicyMenuNode", "PrivacyPolicyView", "privacy.txt"},
      {"ServicePolicyMenuNode", "ServicePolicyView", "service.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    auto downloads = [&] { return harness_.log().Count(std::string("policies/") + c.file + " ダウンロード開始"); };
    const std::string expected = DemoPolicy(c.file);
    const size_t before = downloads();

    ASSERT_TRUE(harness_.Tap(c.row));
    EXPECT_TRUE(Active(c.view));
    EXPECT_TRUE(Active("CoverView")) << "the cover hides the view while it loads";
    ASSERT_TRUE(Await([&] { return !Active("CoverView"); }));
    EXPECT_EQ(PolicyText(c.view).text, expected);
    EXPECT_EQ(downloads(), before + 1);
    EXPECT_EQ(ReadFile(cache_ / "policies" / c.file), expected);
    EXPECT_FALSE(PolicyText(c.view).richText);

    // Scrolled down, closed, opened again: from the cache, at the top.
    Scroller(c.view).SetContentPosition({0, 300});
    EXPECT_FALSE(Back()) << "back closes the view, not the screen";
    EXPECT_FALSE(Active(c.view));
    EXPECT_FALSE(Active("CoverView"));
    ASSERT_TRUE(harness_.Tap(c.row));
    EXPECT_EQ(Scroller(c.view).ContentPosition().y, 0);
    EXPECT_TRUE(Active("CoverView"));
    ASSERT_TRUE(Await([&] { return !Active("CoverView"); }));
    EXPECT_EQ(PolicyText(c.view).text, expected);
    EXPECT_EQ(downloads(), before + 1) << "the second open reads the cache";
    EXPECT_FALSE(Back());
  }
  EXPECT_TRUE(Back()) << "with no sub-view open, back leaves";
}

// A policy of 200 numbered lines and a last one.
std::string LongPolicy() {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "第" + std::to_string(i) + "条 規約の本文です。\n";
  return text + "最後の行";
}

// The privacy text's height decides how far it scrolls, so the last line of
// any text can be brought into view above the bottom bar.
TEST_F(SettingsScreenTest, APolicyScrollsToItsLastLine) {
  ASSERT_NO_FATAL_FAILURE(Start(OnFixture()));
  PoliciesOnFixture("app/policies/privacy.txt");
  fixture_.Route("GET", kDownload, Reply{.body = LongPolicy(), .contentType = "text/plain"});
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenPolicy("PrivacyPolicyMenuNode", "PrivacyPolicyView"));

  engine::ScrollView& scroller = Scroller("PrivacyPolicyView");
  EXPECT_EQ(Node("PrivacyPolicyView/Scroller").rect.sizeDelta.y, 988) << "above the bottom bar on the desktop";
  engine::Text& shown = PolicyText("PrivacyPolicyView");
  const float preferred = engine::PreferredHeight(shown, shown.node().localRect().width);
  EXPECT_GT(preferred, 200 * 24 * 1.25f);
  EXPECT_GE(shown.node().rect.sizeDelta.y, preferred);
  ASSERT_TRUE(harness_.Drag("PrivacyPolicyView/Scroller", 0, 20000, 20));
  harness_.RunFrames(120);
  engine::Rect view = Node("PrivacyPolicyView/Scroller").worldRect();
  engine::Rect content = shown.node().worldRect();
  EXPECT_NEAR(scroller.verticalNormalizedPosition(), 0, 0.01);
  EXPECT_NEAR(content.y, view.y, 1) << "scrolled to its end, the content's bottom rests on the viewport's";
  EXPECT_GE(content.yMax() - preferred, Node("BottomMenu").worldRect().yMax())
      << "the last line stands above the bottom bar";
}

// The wheel over the list or a policy moves it a step a notch, and stops at
// either end of what there is to scroll (the list fits in its view).
TEST_F(SettingsScreenTest, TheWheelScrollsTheListAndThePoliciesWithinTheirEnds) {
  ASSERT_NO_FATAL_FAILURE(Start(OnFixture()));
  PoliciesOnFixture("app/policies/privacy.txt");
  fixture_.Route("GET", kDownload, Reply{.body = LongPolicy(), .contentType = "text/plain"});
  ASSERT_TRUE(Open());
  struct Case {
    const char* view;     // the scroller
    const char* content;  // what it moves
    const char* row;      // opens the view; null: shown with the screen
  } cases[] = {
      {"ListView/Scroller", "ListView/Scroller/Container", nullptr},
      {"PrivacyPolicyView/Scroller", "PrivacyPolicyView/Scroller/Text", "PrivacyPolicyMenuNode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    if (c.row) {
      ASSERT_NO_FATAL_FAILURE(OpenPolicy(c.row, "PrivacyPolicyView"));
    }
    engine::ScrollView& scroller = *Node(c.view).GetComponent<engine::ScrollView>();
    const engine::Rect view = Node(c.view).worldRect();
    const float range = std::max(0.f, Node(c.content).worldRect().height - view.height);
    auto turn = [&](float notches) {
      engine::input::Wheel(view.center(), {0, notches});
      harness_.RunFrames(1);
      return scroller.ContentPosition().y;
    };
    EXPECT_FLOAT_EQ(turn(3), std::min(range, 3 * scroller.wheelStep));
    EXPECT_FLOAT_EQ(turn(100000), range) << "down past the end: at the end";
    harness_.RunFrames(30);
    EXPECT_FLOAT_EQ(scroller.ContentPosition().y, range) << "and it stays there";
    EXPECT_FLOAT_EQ(turn(-100000), 0) << "up past the start: at the start";
    if (c.row) {
      EXPECT_GT(range, 5000) << "the policy has that much to scroll";
    }
  }
}

TEST_F(SettingsScreenTest, WithoutAPolicyFileTheViewsSayThereIsNone) {
  struct Case {
    const char* what;
    Reply policies;
    bool alert;  // the list could not be had
  } cases[] = {
      {"the list cannot be fetched", {.status = 500}, true},
      {"the answer does not parse", {.body = R"([{"id": 1, "privacy_filepath": )"}, true},
      {"an empty list", {.body = "[]"}, false},
      {"an empty path", {.body = R"([{"id": 1, "privacy_filepath": "", "service_filepath": ""}])"}, false},
      {"a path out of the cache", {.body = R"([{"id": 1, "privacy_filepath": "app/../../token", "service_filepath": "app/../x"}])"}, false},
  };
  ASSERT_NO_FATAL_FAILURE(Start(OnFixture()));
  fixture_.Route("GET", kDownload, Reply{.body = "never asked for"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Store::Policies::Reset();
    fixture_.Route("GET", kPolicies, c.policies);
    screen_->node().localPosition = {0, 0, 0};
    int before = shown_;
    screen_->Show([this] { ++shown_; });
    if (c.alert) {
      ASSERT_TRUE(AwaitDialogWith(1));
      EXPECT_EQ(Caption(), "エラー");
      EXPECT_EQ(Message(), "取得失敗");
      EXPECT_EQ(ButtonTemplate(), "RedButton");
      EXPECT_EQ(shown_, before) << "the screen opens once the alert is read";
      PressButtonAt(0);
    }
    ASSERT_TRUE(Await([&] { return shown_ > before; }));
    harness_.RunFrames(kOverlayFadeFrames);
    EXPECT_EQ(screen_->node().GetComponent<engine::CanvasGroup>()->alpha, 1);
    for (const char* view : {"PrivacyPolicyView", "ServicePolicyView"}) {
      ASSERT_NO_FATAL_FAILURE(
          OpenPolicy(view == std::string("PrivacyPolicyView") ? "PrivacyPolicyMenuNode" : "ServicePolicyMenuNode", view));
      EXPECT_EQ(PolicyText(view).text, kNoPolicy);
      EXPECT_FALSE(Back());
    }
    // The rest of the screen works.
    ASSERT_TRUE(harness_.Tap("AppVersionMenuNode"));
    ASSERT_TRUE(AwaitDialogWith(1));
    PressButtonAt(0);
    ASSERT_NO_FATAL_FAILURE(OpenForm());
    EXPECT_FALSE(Back());
    EXPECT_TRUE(Back());
  }
  EXPECT_EQ(fixture_.Count(kDownload), 0u);
}

TEST_F(SettingsScreenTest, BadPolicyFilesAreShownPlainAndScrollable) {
  std::string binary;
  for (int i = 0; i < 512; ++i) binary += char(i % 256);
  std::string fiveMegabytes;
  for (int line = 0; fiveMegabytes.size() < 5'000'000; ++line)
    fiveMegabytes += "第" + std::to_string(line) + "条 本アプリの利用規約です。Terms of service.\n";
  struct Case {
    const char* what;
    std::string body;
    float minHeight, maxHeight;  // of the scroll content
  } cases[] = {
      {"not UTF-8", "\x83\x76\x83\x89\x83\x43\x83\x6F\x83\x56\x81\x5B \xFF\xFE end", 24, 200},
      {"binary", binary, 24, 2000},
      // One line of body text: no glyph of 900 units.
      {"a size tag", "<size=900>大</size>きな<b>文字</b>", 24, 100},
      {"5 MB", fiveMegabytes, 50'000 * 24, 1e9},
  };
  ASSERT_NO_FATAL_FAILURE(Start(OnFixture()));
  PoliciesOnFixture("app/policies/privacy.txt");
  ASSERT_TRUE(Open());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture_.Route("GET", kDownload, Reply{.body = c.body, .contentType = "application/octet-stream"});
    fs::remove(cache_ / "policies" / "privacy.txt");
    ASSERT_NO_FATAL_FAILURE(OpenPolicy("PrivacyPolicyMenuNode", "PrivacyPolicyView"));
    engine::Text& shown = PolicyText("PrivacyPolicyView");
    EXPECT_EQ(shown.text, c.body) << "the bytes as the file holds them; the layout draws bad ones as U+FFFD";
    EXPECT_FALSE(shown.richText);
    EXPECT_GE(shown.node().rect.sizeDelta.y, c.minHeight);
    EXPECT_LE(shown.node().rect.sizeDelta.y, c.maxHeight);
    EXPECT_FALSE(Back());
  }
}

// A load still under way when its view closes must not take the cover away
// from the view opened since.
TEST_F(SettingsScreenTest, ALoadThatEndsAfterItsViewClosedOnlySetsItsText) {
  ASSERT_NO_FATAL_FAILURE(Start(OnReference()));
  ASSERT_TRUE(Open());
  ASSERT_TRUE(harness_.Tap("PrivacyPolicyMenuNode"));
  EXPECT_FALSE(Back());
  EXPECT_FALSE(Active("CoverView")) << "closing a policy view takes its cover away";
  ASSERT_TRUE(harness_.Tap("ServicePolicyMenuNode"));
  EXPECT_TRUE(Active("CoverView"));
  ASSERT_TRUE(Await([&] { return PolicyText("PrivacyPolicyView").text == DemoPolicy("privacy.txt"); }));
  EXPECT_TRUE(Active("CoverView")) << "the service policy is still loading";
  ASSERT_TRUE(Await([&] { return !Active("CoverView"); }));
  EXPECT_EQ(PolicyText("ServicePolicyView").text, DemoPolicy("service.txt"));
  EXPECT_FALSE(Active("PrivacyPolicyView"));
}

// ---- the inquiry form

TEST_F(SettingsScreenTest, AnInquiryTypedIntoTheFormArrivesInTheServersStoreByteExact) {
  ASSERT_NO_FATAL_FAILURE(Start(OnReference()));
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  const Form form = {
      "  fan+tag@example.com ",
      " 灯野 ファン😀 ",
      "件名 &=+% テスト  ",
      "一行目\n\n  二行目 &=+%😀  \n" + Repeat("あ", 1900) + "\n",
  };
  ASSERT_NO_FATAL_FAILURE(Fill(form));
  EXPECT_EQ(Send(), Sent());

  auto stored = StoredInquiries(Reference());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].appId, 1);
  EXPECT_EQ(stored[0].from, form.from);
  EXPECT_EQ(stored[0].name, form.name);
  EXPECT_EQ(stored[0].subject, form.title);
  EXPECT_EQ(stored[0].message, form.str);
  EXPECT_EQ(PushTokenOf(Reference(), stored[0].deviceId), kPushToken) << "sent as the device this app registered";
  const Form kept = Shown();
  EXPECT_EQ(kept.from, form.from);
  EXPECT_EQ(kept.name, form.name);
  EXPECT_EQ(kept.title, form.title);
  EXPECT_EQ(kept.str, form.str);
  EXPECT_TRUE(Active("InquiryView"));
  int at = harness_.log().IndexOf("send from:" + form.from);
  at = harness_.log().IndexOf("Tessera.Request.Inquiry.Send開始", at);
  at = harness_.log().IndexOf("Send Inquiry Success", at);
  EXPECT_GE(at, 0);
}

TEST_F(SettingsScreenTest, AFormWithAnEmptyFieldIsRefusedAndNothingIsSent) {
  ASSERT_NO_FATAL_FAILURE(Start(OnReference()));
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  const Form full = {"fan@example.com", "名前", "件名", "本文"};
  const char* fields[] = {"InputFrom", "InputName", "InputTitle", "InputStr"};
  for (const char* empty : fields) {
    SCOPED_TRACE(empty);
    FieldAt("InputFrom").SetText(full.from);
    FieldAt("InputName").SetText(full.name);
    FieldAt("InputTitle").SetText(full.title);
    FieldAt("InputStr").SetText(full.str);
    FieldAt(empty).SetText("");
    harness_.log().Clear();
    EXPECT_EQ(Send(), std::make_pair(std::string("エラー"), std::string("未記入の項目があります")));
    EXPECT_TRUE(harness_.log().Contains("error : 未記入項目"));
    EXPECT_FALSE(harness_.log().Contains("Tessera.Request.Inquiry.Send開始"));
  }
  EXPECT_TRUE(StoredInquiries(Reference()).empty());
}

TEST_F(SettingsScreenTest, MaintenanceAndAStoppedServerFailTheSendKeepTheTextsAndStoreNothing) {
  ASSERT_NO_FATAL_FAILURE(Start(OnReference()));
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  const Form form = {"fan@example.com", "名前", "件名", "メンテナンス中に書いた本文"};
  ASSERT_NO_FATAL_FAILURE(Fill(form));

  Reference().SetMaintenance(1, true, 1700000000, 1700003600);
  EXPECT_EQ(Send(), Failed());
  EXPECT_TRUE(harness_.log().Contains("Send Inquiry Error : NotAvailableService/maintenance 1700000000 - 1700003600"));
  Reference().SetMaintenance(1, false);
  Reference().Stop();
  EXPECT_EQ(Send(), Failed());
  Reference().Restart();
  EXPECT_TRUE(StoredInquiries(Reference()).empty());
  EXPECT_EQ(Shown().str, form.str);

  EXPECT_EQ(Send(), Sent());
  auto stored = StoredInquiries(Reference());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].message, form.str);
}

TEST_F(SettingsScreenTest, AFailedAnswerShowsTheErrorDialogAndKeepsTheTexts) {
  std::vector<std::pair<std::string, Reply>> answers;
  for (int status : {400, 413, 500}) answers.push_back({std::to_string(status), Reply{.status = status}});
  answers.push_back({"an HTML page", Reply{.status = 502, .body = "<html>Bad Gateway</html>", .contentType = "text/html"}});
  answers.push_back({"a dropped connection", Reply{.body = std::string(100, 'x'), .truncateAfter = 5}});
  ASSERT_NO_FATAL_FAILURE(Start(OnFixture()));
  PoliciesOnFixture("");
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  const Form form = {"fan@example.com", "名前", "件名", "本文\n二行目"};
  ASSERT_NO_FATAL_FAILURE(Fill(form));
  for (const auto& [what, reply] : answers) {
    SCOPED_TRACE(what);
    fixture_.Route("POST", kInquiry, reply);
    EXPECT_EQ(Send(), Failed());
    EXPECT_EQ(Shown().str, form.str);
    EXPECT_EQ(Shown().from, form.from);
  }
  EXPECT_EQ(fixture_.Count(kInquiry), answers.size());
}

TEST_F(SettingsScreenTest, TheOverlayCoversTheFormFromTheTapUntilTheDialogSoOneInquiryIsStored) {
  ASSERT_NO_FATAL_FAILURE(Start(OnReference()));
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  ASSERT_NO_FATAL_FAILURE(Fill({"fan@example.com", "名前", "件名", "二度押し"}));

  // A double click: two taps within one frame, then the handler called again
  // as a third press would while the answer is under way.
  engine::Vec2 centre = Node("SendButton").worldRect().center();
  for (int i = 0; i < 2; ++i) {
    engine::input::PointerDown(centre);
    engine::input::PointerUp(centre);
  }
  harness_.RunFrames(1);
  ASSERT_NE(LoadingMask::instance(), nullptr);
  EXPECT_TRUE(LoadingMask::instance()->node().GetComponent<engine::Canvas>()->enabled()) << "the overlay is up";
  Node("InquiryView").GetComponent<Systems::InquiryView::Controller>()->OnTapSendButton();
  ASSERT_TRUE(Await([&] {
    EXPECT_TRUE(MessageBox::IsOpen() || LoadingMask::instance()->node().GetComponent<engine::Canvas>()->enabled());
    return Buttons().size() == 1;
  }));
  EXPECT_EQ(Caption(), "完了");
  PressButtonAt(0);
  harness_.RunFrames(30);
  EXPECT_EQ(StoredInquiries(Reference()).size(), 1u);
  EXPECT_EQ(harness_.log().Count("Tessera.Request.Inquiry.Send開始"), 1u);
}

// A field takes no more than the server stores, so what it shows is what is
// sent: a text typed or pasted past the limit is cut there, before the
// character that straddles it; pasted at the caret, it is cut to the room the
// text already there leaves.
TEST_F(SettingsScreenTest, TextsTypedOrPastedPastAFieldsLimitAreCutThereAndSentAsShown) {
  auto& clipboard = engine::Clipboard::install(std::make_unique<engine::MemoryClipboard>());
  ASSERT_NO_FATAL_FAILURE(Start(OnReference()));
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  struct Field {
    const char* node;
    std::string past;  // one character past the limit, straddling it
    std::string kept;
  } fields[] = {
      {"InputFrom", Repeat("a", 253) + "あ", Repeat("a", 253)},    // limit 254
      {"InputName", Repeat("あ", 67), Repeat("あ", 66)},            // limit 200
      {"InputTitle", Repeat("😀", 101), Repeat("😀", 100)},         // limit 400
      {"InputStr", Repeat("漢", 2000) + "字", Repeat("漢", 2000)},  // limit 6000
  };
  for (bool pasted : {false, true}) {
    SCOPED_TRACE(pasted ? "pasted" : "typed");
    for (const auto& field : fields) {
      FieldAt(field.node).SetText("");
      ASSERT_TRUE(harness_.Tap(field.node));
      if (pasted) {
        clipboard.SetText(field.past);
        Press({Key::V, engine::kCtrl});
      } else {
        engine::input::TextInput(field.past);
        harness_.RunFrames(1);
      }
      EXPECT_EQ(FieldAt(field.node).text(), field.kept) << field.node;
    }
    EXPECT_EQ(Send(), Sent());
    auto stored = StoredInquiries(Reference());
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().from, fields[0].kept);
    EXPECT_EQ(stored.back().name, fields[1].kept);
    EXPECT_EQ(stored.back().subject, fields[2].kept);
    EXPECT_EQ(stored.back().message, fields[3].kept);
  }

  // Pasted before a name already typed: the paste takes the room left.
  FieldAt("InputName").SetText("");
  ASSERT_NO_FATAL_FAILURE(Type("InputName", "名前"));
  Press({Key::Home});
  clipboard.SetText(Repeat("あ", 67));
  Press({Key::V, engine::kCtrl});
  EXPECT_EQ(FieldAt("InputName").text(), Repeat("あ", 64) + "名前");
  engine::Clipboard::uninstall();
}

// Tab goes round the form's fields in the order they stand, Shift+Tab the
// other way; what is typed next lands in the field the focus went to.
TEST_F(SettingsScreenTest, TabAndShiftTabMoveThroughTheFourFieldsInOrder) {
  ASSERT_NO_FATAL_FAILURE(Start(OnReference()));
  ASSERT_TRUE(Open());
  Press({Key::Tab});
  EXPECT_EQ(engine::input::Focus(), nullptr) << "the list has no field";
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  auto typeAfter = [&](KeyEvent key, const std::string& text) {
    Press(key);
    engine::input::TextInput(text);
    harness_.RunFrames(1);
  };
  for (const char* text : {"1", "2", "3", "4", "5"}) typeAfter({Key::Tab}, text);
  for (const char* text : {"6", "7"}) typeAfter({Key::Tab, engine::kShift}, text);
  const Form shown = Shown();
  EXPECT_EQ(shown.from, "15") << "round from the last field to the first";
  EXPECT_EQ(shown.name, "2");
  EXPECT_EQ(shown.title, "37");
  EXPECT_EQ(shown.str, "46");

  EXPECT_FALSE(Back());
  Press({Key::Tab});
  EXPECT_EQ(engine::input::Focus(), nullptr) << "a closed form's fields take no focus";
}

// However long the message, the field shows the line the caret is on.
TEST_F(SettingsScreenTest, TheMessageFieldScrollsToKeepTheCaretInView) {
  ASSERT_NO_FATAL_FAILURE(Start(OnReference()));
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  std::string message;
  for (int i = 1; i <= 40; ++i) message += "第" + std::to_string(i) + "行\n";
  message += "最後";
  ASSERT_NO_FATAL_FAILURE(Type("InputStr", message));

  const engine::Rect field = Node("InputStr").worldRect();
  // Whether the character at `offset` of the message stands wholly in the field.
  auto inView = [&](size_t offset, size_t length) {
    auto rects = engine::RangeRectsOnCanvas(TextAt("InputStr/Text"), offset, offset + length);
    if (rects.size() != 1) return false;
    const engine::Rect r = rects.front();
    return field.Contains({r.x, r.y}) && field.Contains({r.xMax(), r.yMax()});
  };
  const size_t last = message.size() - std::string("後").size();
  EXPECT_TRUE(inView(last, 3)) << "the caret stands after the last line";
  EXPECT_FALSE(inView(0, 3));

  // Back to the start, a character at a time (more presses than characters).
  for (size_t i = 0; i < message.size(); ++i) engine::input::KeyDown({Key::Left});
  harness_.RunFrames(1);
  ASSERT_EQ(FieldAt("InputStr").caretPosition(), 0u);
  EXPECT_TRUE(inView(0, 3)) << "the caret stands before the first line";
  EXPECT_FALSE(inView(last, 3));
  Press({Key::Delete});
  EXPECT_EQ(FieldAt("InputStr").text(), message.substr(3)) << "Delete takes the character after the caret";
}

// A field in a closed form takes nothing more, even what is typed in the
// frame it closes.
TEST_F(SettingsScreenTest, ClosingTheFormEndsTheEdit) {
  ASSERT_NO_FATAL_FAILURE(Start(OnReference()));
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  ASSERT_NO_FATAL_FAILURE(Type("InputName", "名前"));
  ASSERT_TRUE(FieldAt("InputName").isFocused());

  screen_->Hide({});
  engine::input::TextInput("が続く");
  harness_.RunFrames(1);
  EXPECT_FALSE(Active("InquiryView"));
  EXPECT_EQ(engine::input::Focus(), nullptr);
  EXPECT_EQ(FieldAt("InputName").text(), "名前") << "a closed form takes nothing that is typed";

  ASSERT_NO_FATAL_FAILURE(OpenForm());
  EXPECT_FALSE(FieldAt("InputName").isFocused());
  EXPECT_EQ(FieldAt("InputName").text(), "名前");
}

// Escape goes back as the back button does: a field being edited first ends
// its edit, then the open form closes alone, then the screen leaves, once.
// Nothing goes back under a dialog or the loading overlay.
TEST_F(SettingsScreenTest, EscapeClosesTheFormThenLeavesButNeverUnderADialogOrTheOverlay) {
  ASSERT_NO_FATAL_FAILURE(Start(OnFixture()));
  PoliciesOnFixture("");
  fixture_.Route("POST", kInquiry, Reply{.body = "{}", .delay = 300ms});
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  ASSERT_NO_FATAL_FAILURE(Type("InputFrom", "fan@example.com"));
  auto stays = [&](const char* where) {
    Press({Key::Escape});
    harness_.RunFrames(10);
    EXPECT_TRUE(Active("InquiryView")) << where;
    EXPECT_EQ(left_, 0) << where;
  };

  stays("in a field");
  EXPECT_EQ(engine::input::Focus(), nullptr) << "the field ended its edit";

  ASSERT_TRUE(harness_.Tap("SendButton"));
  ASSERT_TRUE(AwaitDialogWith(1));
  EXPECT_EQ(Message(), "未記入の項目があります");
  stays("under the dialog");
  EXPECT_TRUE(MessageBox::IsOpen());
  PressButtonAt(0);
  harness_.RunFrames(kOverlayFadeFrames);

  ASSERT_NO_FATAL_FAILURE(Type("InputName", "名前"));
  ASSERT_NO_FATAL_FAILURE(Type("InputTitle", "件名"));
  ASSERT_NO_FATAL_FAILURE(Type("InputStr", "本文"));
  ASSERT_TRUE(harness_.Tap("SendButton"));
  harness_.RunFrames(1);
  ASSERT_TRUE(LoadingMask::instance()->node().GetComponent<engine::Canvas>()->enabled());
  stays("under the overlay");
  ASSERT_TRUE(AwaitDialogWith(1));
  EXPECT_EQ(Caption(), "完了");
  PressButtonAt(0);
  harness_.RunFrames(kOverlayFadeFrames);

  Press({Key::Escape});
  EXPECT_FALSE(Active("InquiryView"));
  harness_.RunFrames(20);
  EXPECT_EQ(left_, 0) << "the form closed alone";
  Press({Key::Escape});
  Press({Key::Escape});  // again, as the screen fades out
  harness_.RunFrames(20);
  EXPECT_EQ(left_, 1) << "the screen left once";
  EXPECT_EQ(screen_->node().localPosition, Boot::kParkedPosition);
  Press({Key::Escape});
  harness_.RunFrames(20);
  EXPECT_EQ(left_, 1) << "a parked screen takes no back";
}

}  // namespace
}  // namespace Tessera::Test
