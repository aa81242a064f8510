#pragma once
// The application object: the init chain that runs each time the boot scene
// starts (configuration, localisation, push set-up, managers, push device
// token, device registration), the init state, the push device token, the
// online verdict and the three standard error messages.
// All members are static and survive a reload of the boot scene. Main thread only.

#include "api/StatusRecords.h"
#include "platform/engine/event.h"
#include "platform/engine/node.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tessera {

class App {
 public:
  enum class AppState : int32_t {
    Uninitialized = 0,
    BeginInitLocalize = 1,
    EndInitLocalize = 2,
    BeginInitDeviceToken = 3,
    EndInitDeviceToken = 4,
    BeginInitDeviceIdentifier = 5,
    EndInitDeviceIdentifier = 6,
    // Declared for later steps; nothing enters them yet.
    BeginInitAds,
    EndInitAds,
    BeginGetAppInfo,
    EndGetAppInfo,
    BeginDownloadContents,
    EndDownloadContents,
    BeginVerifyContents,
    EndVerifyContents,
    Active,
    Inactive,
  };

  // Codes shown to the user as "(Code:{0})" inside the error messages.
  struct ErrorCode {
    static constexpr std::string_view CouldNotUseNetwork = "00001";
    static constexpr std::string_view CouldNotConnectToStatusServer = "10001";
    static constexpr std::string_view TimeoutStatusServer = "10002";
    static constexpr std::string_view CouldNotFoundAppId = "10003";
    static constexpr std::string_view Unknown = "99999";
  };

  // Loads the configuration and runs the init chain; `boot` is the boot
  // scene's root, under which the push settings object is placed. A
  // configuration that cannot be loaded is logged and the chain does not start.
  static void Init(engine::Node& boot);

  // The push device token stored by the token wait (the configured development
  // token when the push layer gave none); nullopt before that step. A secret:
  // never log it.
  static const std::optional<std::string>& DeviceToken();
  // The internet-availability monitor's current verdict.
  static bool IsOnline();
  // False until the init chain has finished once, then true for the process.
  static bool Initialized();
  // The current init state.
  static AppState appState();

  // Raised on every change to a state other than Uninitialized.
  static inline engine::Event<AppState> OnChangeAppState;
  // Raised once per run of the chain, after the device registration succeeded.
  // The boot controller assigns its handler (`=`).
  static inline engine::Event<> OnInitialized;

  // "ネットワークを確認してください。\n(Code:00001)", localised.
  static std::string GetNetworkErrorMessage();
  // The server error message with "(Code:{code})", localised.
  static std::string GetRequestErrorMessage(std::string_view code);
  // Three lines without a window (begin_at or end_at 0 or less), five with
  // the period line "期間 : yyyy/MM/dd HH:mm - yyyy/MM/dd HH:mm" in local time.
  static std::string GetMaintenanceMessage(const Data::Maintenance& maintenance);

  // The name the push layer looks for its settings object under.
  static constexpr std::string_view PushSettingsName = "PushSettings";
  // The resource path of the push settings template.
  static constexpr std::string_view PushSettingsTemplate = "Push/PushSettings";

  // Back to the state at process start (tests): state, token, flag, events.
  static void Reset();
  // Stores a device token as the token wait would (tests of the requests that send it).
  static void SetDeviceTokenForTests(std::optional<std::string> token);
};

}  // namespace Tessera
