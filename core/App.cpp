/*
 * Boots the application as a chain of steps, each handed a callback that lets the next one start.
 * Some steps call it straight away; the token step calls it from a repeating timer, and the
 * registration step calls it only after a success. A failed registration opens a dialog whose
 * press either fetches again with the same continuation or quits. Progress, token, flag and timer
 * handle sit in one process-wide struct that the public getters read, while the two events are
 * statics of their own.
 */
#include "core/App.h"

#include "core/ConfigProvider.h"
#include "core/LoadingMask.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "core/RegistrationFailureDialog.h"
#include "music/Manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/sequence.h"
#include "platform/engine/timers.h"
#include "platform/log.h"
#include "platform/online.h"
#include "platform/push.h"
#include "platform/yaml.h"
#include "store/DeviceIdentifier.h"
#include "store/FileManager.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>

namespace Tessera {
namespace {

using Reason = Request::Base::Reason;
using ErrorInfo = Request::Base::ErrorInfo;
using FaildReason = Request::Base::FaildReason;
using Done = std::function<void()>;

// The token wait polls every 5 ms and gives up once its counter (5 per tick)
// exceeds 8000: on the 1,601st tick, however long the frames take.
constexpr double kTokenPollMs = 5;
constexpr int kTokenCountPerTick = 5;
constexpr int kTokenCountLimit = 8000;

// Holds what Reset has to restore besides the events, so assigning a fresh State clears it in one
// go.
struct State {
  App::AppState appState = App::AppState::Uninitialized;
  std::optional<std::string> deviceToken;
  bool initialized = false;
  engine::TimerHandle tokenWait;
};

State& Statics() {
  static State state;
  return state;
}

// Stores the state and, unless it is Uninitialized, announces it.
void SetState(App::AppState state) {
  // Stored before the event is raised, so a handler that calls appState() already reads the new
  // value.
  Statics().appState = state;
  if (state != App::AppState::Uninitialized) App::OnChangeAppState(state);
}

std::string CodeLine(std::string_view code) { return fmt::format("(Code:{})", code); }

// The lines of a message, in order, each ended by "\n" but the last.
std::string JoinLines(std::initializer_list<std::string> lines) { return fmt::format("{}", fmt::join(lines, "\n")); }

// "yyyy/MM/dd HH:mm" in the device's time zone.
std::string LocalMinute(std::int64_t unixSeconds) {
  std::time_t time = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  // A time that cannot be turned into a calendar date is shown as its plain number of seconds.
  if (!localtime_r(&time, &local)) return std::to_string(unixSeconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local);
  return text;
}

// ---- the failure dialog of the registration step

using detail::FailureDialog;
using detail::OnPress;

// Its one button quits, so the user cannot get past it. Caption and button are still unlocalised
// here and are translated in ShowFailureDialog; the message comes already localised.
FailureDialog FatalDialog() {
  return {"エラー", App::GetRequestErrorMessage(App::ErrorCode::Unknown), "OK", MessageBox::ButtonColor::Blue,
          OnPress::Quit};
}

FailureDialog RetryDialog(const char* caption, std::string message) {
  return {caption, std::move(message), "リトライ", MessageBox::ButtonColor::Green, OnPress::Retry};
}

}  // namespace

// Sorts failures into those worth another try and those that end the program. Connection trouble
// offers a retry with code 00001, a missing app status a retry with 10003, and maintenance a retry
// with its period; a failure without a reason, or with one not listed, is fatal with 99999.
FailureDialog detail::DialogFor(const Reason& reason, const ErrorInfo& info) {
  if (!reason) return FatalDialog();
  switch (*reason) {
    case FaildReason::NeedOnline:
    case FaildReason::Aborted:
    case FaildReason::ConnectionTimedOut:
    case FaildReason::Timeout:
      return RetryDialog("エラー", App::GetNetworkErrorMessage());
    case FaildReason::NotExistsAppStatus:
      return RetryDialog("確認", App::GetRequestErrorMessage(App::ErrorCode::CouldNotFoundAppId));
    case FaildReason::NotAvailableService: {
      // A report without its entry reads like maintenance without a window.
      Data::Maintenance maintenance = info && info->Maintenance ? *info->Maintenance : Data::Maintenance{};
      return RetryDialog("確認", App::GetMaintenanceMessage(maintenance));
    }
    case FaildReason::Error:
    default:
      return FatalDialog();
  }
}

namespace {

// The log is flushed before the quit is requested, so the lines leading up to it are written out.
void QuitApp() {
  engine::log::Flush();
  engine::Engine::the().RequestQuit(0);
}

// Declared ahead because the check, the dialog and the retry call one another in a circle.
void CheckRegistration(bool result, const Reason& reason, const ErrorInfo& info, Done next);

// Fetches again under the loading overlay and sends the answer back through the same check. There
// is no limit on attempts: each new failure shows the dialog again, and `next` is copied along
// until one succeeds.
void RetryRegistration(Done next) {
  LoadingMask::Show("");
  Store::DeviceIdentifier::Instance().FetchData([next](bool result, Reason reason, ErrorInfo info) {
    // The overlay would otherwise stay over the title and take its taps; a
    // failure hides it before its dialog anyway.
    if (result) LoadingMask::Hide();
    CheckRegistration(result, reason, info, next);
  });
}

void ShowFailureDialog(const Reason& reason, const ErrorInfo& info, Done next) {
  // The overlay may still be up from a retry and must go before the dialog needs its taps.
  LoadingMask::Hide();
  FailureDialog dialog = detail::DialogFor(reason, info);
  // The press happens after this function has returned, so it takes copies of the action and of
  // `next`, not references to the locals.
  MessageBox::AlertAction press = [onPress = dialog.onPress, next] {
    if (onPress == OnPress::Retry)
      RetryRegistration(next);
    else
      QuitApp();
  };
  MessageBox::Alert(Localize::_(dialog.caption), dialog.message, std::move(press), Localize::_(dialog.button),
                    dialog.color);
}

// `next` continues the chain; it runs only once the device is registered.
void CheckRegistration(bool result, const Reason& reason, const ErrorInfo& info, Done next) {
  if (!result) {
    engine::log::Info("データ取得失敗");
    ShowFailureDialog(reason, info, std::move(next));
    return;
  }
  engine::log::Info("データ取得成功");
  // Announced before the chain goes on, so listeners hear of the registration before OnInitialized
  // is raised.
  SetState(App::AppState::EndInitDeviceIdentifier);
  next();
}

// ---- the steps of the chain

void InitLocalize(Done done) {
  engine::log::Info("[BEGIN] ローカライズ初期化");
  SetState(App::AppState::BeginInitLocalize);
  Localize::Init();
  SetState(App::AppState::EndInitLocalize);
  engine::log::Info("[END] ローカライズ初期化");
  done();
}

// A template that cannot be placed does not stop the boot: the token wait then falls back to the
// development token if none is offered in time.
void PlacePushSettings(engine::Node& boot) {
  engine::Node* settings = engine::InstantiateTemplate(std::string(App::PushSettingsTemplate), boot);
  if (!settings) {
    engine::log::Warning("push settings could not be placed; the device token may not come");
    return;
  }
  // Renamed whatever the template's root is called, since the push layer searches by this exact
  // name.
  settings->SetName(std::string(App::PushSettingsName));
}

// The boot root is used only inside this step, which runs within Init.
engine::Sequence::Step SetUpPush(engine::Node& boot) {
  return [&boot](Done done) {
    engine::log::Info("[BEGIN] 初期データ存在確認");
    engine::log::Info("[BEGIN] プッシュ通知初期化");
    PlacePushSettings(boot);
    engine::log::Info("[END] プッシュ通知初期化");
    done();
    engine::log::Info("[END] 初期データ存在確認");
  };
}

void InitManagers(Done done) {
  engine::log::Info("[BEGIN] Manager初期化");
  Sound::Manager::Init();
  // The chain resumes only from the file manager's callback; the sound manager is set up before
  // that by a plain call.
  File::Manager::Init([done] {
    engine::log::Info("[END] Manager初期化");
    done();
  });
}

// Without a push layer this gives nullopt on every tick, so the wait runs to its limit before the
// development token is used.
std::optional<std::string> OfferedPushToken() {
  if (!engine::Push::installed()) return std::nullopt;
  return engine::Push::the().DeviceToken();
}

void StoreDeviceToken(std::optional<std::string> offered) {
  auto& state = Statics();
  if (offered) {
    state.deviceToken = std::move(offered);
    // The value is left out of the log on purpose, as the token is a secret.
    engine::log::Info("デバイストークン取得しました : ");
  } else {
    state.deviceToken = ConfigProvider::env().DevelopmentDeviceToken;
    engine::log::Info("デバイストークン取得失敗");
  }
}

void WaitForDeviceToken(Done done) {
  SetState(App::AppState::BeginInitDeviceToken);
  // Shared so that the count carries on from tick to tick, even if the timer copies the callback.
  auto counter = std::make_shared<int>(0);
  auto& wait = Statics().tokenWait;
  // Init runs again with each start of the boot scene; a wait left from an earlier run is stopped
  // so that it does not continue its old chain as well.
  wait.Cancel();
  wait = engine::StartRepeating(kTokenPollMs, [counter, done] {
    *counter += kTokenCountPerTick;
    std::optional<std::string> offered = OfferedPushToken();
    // A token ends the wait on whichever tick it appears. Without one, tick 1,600 brings the
    // counter to 8000 and still waits, while tick 1,601 brings it to 8005 and goes on.
    if (*counter <= kTokenCountLimit && !offered) return;
    // Cancelled before done() starts the later steps, so no further tick can store a token or
    // continue the chain twice.
    Statics().tokenWait.Cancel();
    StoreDeviceToken(std::move(offered));
    SetState(App::AppState::EndInitDeviceToken);
    done();
  });
}

void InitDeviceToken(Done done) {
  engine::log::Info("[BEGIN] デバイストークン取得");
  WaitForDeviceToken([done] {
    engine::log::Info("[END] デバイストークン取得");
    done();
  });
}

// Completes only through the registration check, on the first success.
void RegisterDevice(Done done) {
  engine::log::Info("[BEGIN] デバイス固有情報取得");
  SetState(App::AppState::BeginInitDeviceIdentifier);
  Store::DeviceIdentifier::Instance().FetchData([done](bool result, Reason reason, ErrorInfo info) {
    CheckRegistration(result, reason, info, done);
    // Logged once the first answer has been handled, whether success or failure; answers to
    // retries do not come through here.
    engine::log::Info("[END] デバイス固有情報取得");
  });
}

void Finish(Done done) {
  // Set before the event, so handlers of OnInitialized find Initialized() true.
  Statics().initialized = true;
  App::OnInitialized();
  done();
  engine::log::Info("アプリ初期化処理完了");
}

// Loads the configuration; false (with the error logged) when there is none to run on.
bool LoadConfiguration() {
  engine::log::Info("アプリ設定読み込み : Assets/Resources/config.yml");
  // Only YAML errors are turned into false; any other exception leaves Init.
  try {
    ConfigProvider::Load();
  } catch (const engine::yaml::Error& e) {
    engine::log::Error("アプリ設定の読み込みに失敗しました : {}", e.what());
    return false;
  }
  return ConfigProvider::IsLoaded();
}

}  // namespace

void App::Init(engine::Node& boot) {
  if (!LoadConfiguration()) return;
  // Comes after the configuration is loaded, because the watched address is read from it.
  if (engine::OnlineMonitor::installed()) engine::OnlineMonitor::the().Watch(ConfigProvider::ApiUrl());
  engine::Sequence chain;
  // The order matters: localisation comes first because the failure dialog translates its texts,
  // and the token is settled before the registration request starts.
  chain.Then(InitLocalize)
      .Then(SetUpPush(boot))
      .Then(InitManagers)
      .Then(InitDeviceToken)
      .Then(RegisterDevice)
      .Then(Finish);
  // The chain is handed over as an rvalue, since steps that wait on a timer or an answer can
  // finish after Init has returned and this local is gone.
  std::move(chain).Run();
}

const std::optional<std::string>& App::DeviceToken() { return Statics().deviceToken; }

bool App::IsOnline() { return engine::OnlineMonitor::the().IsOnline(); }

bool App::Initialized() { return Statics().initialized; }

App::AppState App::appState() { return Statics().appState; }

std::string App::GetNetworkErrorMessage() {
  return JoinLines({Localize::_("ネットワークを確認してください。"), CodeLine(ErrorCode::CouldNotUseNetwork)});
}

std::string App::GetRequestErrorMessage(std::string_view code) {
  return JoinLines({Localize::_("サーバー側でエラーが発生しました。"), Localize::_("しばらくしてから再度お試しください。"),
                    CodeLine(code)});
}

std::string App::GetMaintenanceMessage(const Data::Maintenance& maintenance) {
  // One missing bound is enough to drop the period: a valid begin_at with end_at 0 gives the short
  // form. Empty strings in the lists become blank lines.
  if (maintenance.begin_at <= 0 || maintenance.end_at <= 0)
    return JoinLines({Localize::_("現在メンテナンス中です。"), "",
                      Localize::_("ご利用のお客様には、ご迷惑をおかけし申し訳ございませんが、何卒ご理解・ご協力いただきますようお願い申し上げます。")});
  std::string period = fmt::format("{} : {} - {}", Localize::_("期間"), LocalMinute(maintenance.begin_at),
                                   LocalMinute(maintenance.end_at));
  return JoinLines({Localize::_("現在メンテナンス中です。"), "", period, "",
                    Localize::_("※メンテナンス期間は、予告なく変更される場合があります。")});
}

void App::SetDeviceTokenForTests(std::optional<std::string> token) { Statics().deviceToken = std::move(token); }

void App::Reset() {
  auto& state = Statics();
  // Stopped before its handle is replaced, so no tick of an old wait writes into the fresh state.
  state.tokenWait.Cancel();
  state = State{};
  OnChangeAppState.Clear();
  OnInitialized.Clear();
}

}  // namespace Tessera
