#pragma once
// The init chain in the headless harness: the cache fixture (test device,
// online verdict, push layer, HTTP pumped), the shipped resources, a
// configuration file pointing at a server of the test's choice, a boot root,
// and a record of the states and initialised events the app raised.

#include "core/App.h"
#include "core/ConfigProvider.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "music/Manager.h"
#include "platform/engine/input.h"
#include "platform/sdl/sdl_image.h"
#include "tests/filemanager/cache_test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace Tessera::Test {

inline constexpr const char* kDevelopmentToken = "dev-token-c41e07";
inline constexpr const char* kPushToken = "push-5e0c93ab";

struct AppServer {
  std::string apiUrl;
  std::string apiVer = "v1";
  std::string monitorUrl;
  int appId = 1;  // the demo content's app
  std::optional<std::string> developmentToken = kDevelopmentToken;
};

class AppTest : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    // Period lines in a fixed zone (no daylight saving, no tz database needed).
    previousTz_ = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    App::Reset();
    Sound::Manager::Reset();
    Localize::Datas.clear();
    engine::sdl::InstallSdlImageDecoder();
    push_->token = kPushToken;  // the token wait ends on its first tick
    App::OnChangeAppState += [this](App::AppState state) { states_.push_back(state); };
    App::OnInitialized = [this] {
      ++initializedCalls_;
      stateAtInitialized_ = App::appState();
      tokenFileAtInitialized_ = std::filesystem::exists(TokenFile());
    };
    boot_ = &harness_.Build("root: {name: Boot}");
  }

  void TearDown() override {
    App::Reset();
    Sound::Manager::Reset();
    Localize::Datas.clear();
    ConfigProvider::SetSourceFile("");
    if (previousTz_)
      ::setenv("TZ", previousTz_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    CacheTest::TearDown();
  }

  // The configuration the app reads at Init, written as a file of its own.
  void ConfigureApp(const AppServer& server) {
    std::string token = server.developmentToken ? fmt::format("DevelopmentDeviceToken: {}\n  ", *server.developmentToken) : "";
    std::string yaml = fmt::format(R"(app: {{Name: Tessera, ApiName: tessera, Id: {}}}
env:
  RequestTimeout: 1
  ApiVer: {}
  IsStaging: false
  {}DeviceIdentifierFileName: device_identifier.txt
  urls:
    api: {{release: "{}", staging: "{}", debug: "{}"}}
    monitor: {{release: "{}", staging: "{}", debug: "{}"}}
)",
                                   server.appId, server.apiVer, token, server.apiUrl, server.apiUrl, server.apiUrl,
                                   server.monitorUrl, server.monitorUrl, server.monitorUrl);
    auto file = dir_ / "config.yml";
    WriteFile(file, yaml);
    ConfigProvider::SetSourceFile(file.string());
  }

  bool AwaitInitialized() { return Await([] { return App::Initialized(); }); }

  // ---- the shown dialog

  // The touch areas of the shown dialog's buttons.
  static std::vector<engine::Node*> Buttons() {
    std::vector<engine::Node*> areas;
    MessageBox* box = MessageBox::instance();
    if (!box) return areas;
    for (auto& child : box->_mainPanel->children())
      if (child->name().ends_with("Button")) areas.push_back(child->Find("TouchArea"));
    return areas;
  }
  static std::string TextAt(const std::string& path) {
    return MessageBox::instance()->node().Find(path)->GetComponent<engine::Text>()->text;
  }
  static std::string Caption() { return TextAt("FadeMask/MainPanel/Caption/Text"); }
  static std::string Message() { return TextAt("FadeMask/MainPanel/Message/Text"); }
  static std::string ButtonLabel() { return Buttons().at(0)->FindAnyDepth("Text")->GetComponent<engine::Text>()->text; }
  // "GreenButton", "BlueButton", ...
  static std::string ButtonTemplate() { return Buttons().at(0)->parent()->name(); }

  // Waits until a dialog stands open with its button in place.
  bool AwaitDialog() { return Await([] { return Buttons().size() == 1; }); }
  // Presses the dialog's one button through the input system.
  void PressButton() {
    engine::Node* area = Buttons().at(0);
    engine::Vec2 centre = area->worldRect().center();
    engine::input::PointerDown(centre);
    engine::input::PointerUp(centre);
    harness_.RunFrames(1);
  }

  std::vector<App::AppState> StatesOneToSix() const {
    using S = App::AppState;
    return {S::BeginInitLocalize,         S::EndInitLocalize,          S::BeginInitDeviceToken, S::EndInitDeviceToken,
            S::BeginInitDeviceIdentifier, S::EndInitDeviceIdentifier};
  }

  engine::Node* boot_ = nullptr;
  std::vector<App::AppState> states_;
  int initializedCalls_ = 0;
  std::optional<App::AppState> stateAtInitialized_;
  bool tokenFileAtInitialized_ = false;

 private:
  std::optional<std::string> previousTz_;
};

}  // namespace Tessera::Test
