// The three standard error messages: their lines, the codes, the maintenance
// window's period line in local time, and the device language; and the
// registration failure dialog chosen for each failure reason.

#include "core/App.h"
#include "core/Localize.h"
#include "core/RegistrationFailureDialog.h"
#include "platform/desktop/device.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace Tessera::Test {
namespace {

// The expected texts are spelled out here and not looked up, so that a change in the translation
// table is noticed.
const std::string kNow = "現在メンテナンス中です。";
const std::string kApology =
    "ご利用のお客様には、ご迷惑をおかけし申し訳ございませんが、何卒ご理解・ご協力いただきますようお願い申し上げます。";
const std::string kMayChange = "※メンテナンス期間は、予告なく変更される場合があります。";

// Needs no server and no init chain: a fixed time zone, a device with a set language and a loaded
// translation table are all that the message functions depend on.
class AppMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset TZ stays apart from an empty one, so that TearDown can remove the variable or
    // restore it exactly. In the POSIX notation below the sign counts westwards, which makes
    // "JST-9" nine hours ahead of UTC.
    if (const char* tz = std::getenv("TZ")) previousTz_ = tz;
    // A fixed zone nine hours east, without daylight saving or a tz database.
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    // The device layer owns the object; this pointer is only for switching the language and ends
    // with the uninstall in TearDown.
    device_ = &engine::Device::install(std::make_unique<engine::DesktopDevice>());
    device_->OverrideLanguage(engine::SystemLanguage::Japanese);
    // Emptied first, so that the table comes from this Init and not from an earlier test.
    Localize::Datas.clear();
    Localize::Init();
  }
  void TearDown() override {
    Localize::Datas.clear();
    engine::Device::uninstall();
    if (previousTz_)
      ::setenv("TZ", previousTz_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

  tessera::testing::Harness harness_;
  engine::DesktopDevice* device_ = nullptr;
  std::optional<std::string> previousTz_;
};

TEST_F(AppMessagesTest, NetworkAndServerMessagesCarryTheirCodes) {
  EXPECT_EQ(App::GetNetworkErrorMessage(), "ネットワークを確認してください。\n(Code:00001)");
  for (std::string_view code : {App::ErrorCode::Unknown, App::ErrorCode::CouldNotFoundAppId}) {
    // The expected text is built from the constant itself, so this loop does not pin the codes'
    // values. The dialog table further down does, with 99999 and 10003.
    EXPECT_EQ(App::GetRequestErrorMessage(code),
              "サーバー側でエラーが発生しました。\nしばらくしてから再度お試しください。\n(Code:" + std::string(code) + ")");
  }
}

TEST_F(AppMessagesTest, TheMaintenanceMessageHasFiveLinesOnlyWithBothEndsOfTheWindow) {
  // Notice, blank line, apology. With a window the period and the remark on changes take the
  // apology's place, with one more blank line between them.
  const std::string threeLines = kNow + "\n\n" + kApology;
  // 1704034800 is 15:00 UTC on 31 December 2023 and so midnight of the new year nine hours east;
  // 1704121199 is one second short of the next midnight and shows as 23:59. In the later rows a
  // single zero or negative end is enough to drop the period, even when the other end is valid.
  struct Case {
    std::int64_t beginAt, endAt;
    std::string message;
  } cases[] = {
      {1700000000, 1700003600, kNow + "\n\n期間 : 2023/11/15 07:13 - 2023/11/15 08:13\n\n" + kMayChange},
      // Midnight and the turn of a year, local time.
      {1704034800, 1704121199, kNow + "\n\n期間 : 2024/01/01 00:00 - 2024/01/01 23:59\n\n" + kMayChange},
      {0, 0, threeLines},
      {1700000000, 0, threeLines},
      {0, 1700003600, threeLines},
      {-60, 1700003600, threeLines},
      {1700000000, -1, threeLines},
  };
  for (const auto& c : cases) {
    Data::Maintenance maintenance{.id = 1, .state = true, .begin_at = c.beginAt, .end_at = c.endAt};
    EXPECT_EQ(App::GetMaintenanceMessage(maintenance), c.message) << c.beginAt << " - " << c.endAt;
  }
}

TEST_F(AppMessagesTest, TheLinesFollowTheDeviceLanguage) {
  // Switched after Localize::Init, so the language has to be looked up when a message is built,
  // not when the table is loaded.
  device_->OverrideLanguage(engine::SystemLanguage::English);
  EXPECT_EQ(App::GetNetworkErrorMessage(), "Please check your network connection.\n(Code:00001)");
  Data::Maintenance window{.id = 1, .state = true, .begin_at = 1700000000, .end_at = 1700003600};
  EXPECT_EQ(App::GetMaintenanceMessage(window),
            "We are currently under maintenance.\n\nPeriod : 2023/11/15 07:13 - 2023/11/15 08:13\n\n"
            "* The maintenance period may change without notice.");
}

TEST_F(AppMessagesTest, EachFailureReasonChoosesItsDialog) {
  using Reason = Request::Base::FaildReason;
  using Color = MessageBox::ButtonColor;
  using detail::OnPress;
  const std::string network = "ネットワークを確認してください。\n(Code:00001)";
  const std::string serverError = "サーバー側でエラーが発生しました。\nしばらくしてから再度お試しください。\n(Code:";
  // Only the maintenance reason makes use of this entry. The row that passes null instead expects
  // the text with the apology and no period.
  auto maintenance = std::make_shared<Data::RequestErrorInfo>(Data::RequestErrorInfo{
      std::make_shared<Data::Maintenance>(Data::Maintenance{.id = 1, .state = true, .begin_at = 1700000000,
                                                            .end_at = 1700003600})});
  // The last two rows use numbers outside the known reasons and must land on the quitting dialog,
  // like a reason that is absent. The negative one also carries a maintenance entry, which shows
  // that the reason alone selects the dialog.
  struct Case {
    const char* what;
    Request::Base::Reason reason;
    Request::Base::ErrorInfo info;
    const char* caption;
    std::string message;
    const char* button;
    Color color;
    OnPress onPress;
  } cases[] = {
      {"none given", std::nullopt, nullptr, "エラー", serverError + "99999)", "OK", Color::Blue, OnPress::Quit},
      {"Error", Reason::Error, nullptr, "エラー", serverError + "99999)", "OK", Color::Blue, OnPress::Quit},
      {"NeedOnline", Reason::NeedOnline, nullptr, "エラー", network, "リトライ", Color::Green, OnPress::Retry},
      {"Aborted", Reason::Aborted, nullptr, "エラー", network, "リトライ", Color::Green, OnPress::Retry},
      {"ConnectionTimedOut", Reason::ConnectionTimedOut, nullptr, "エラー", network, "リトライ", Color::Green,
       OnPress::Retry},
      {"Timeout", Reason::Timeout, nullptr, "エラー", network, "リトライ", Color::Green, OnPress::Retry},
      {"NotExistsAppStatus", Reason::NotExistsAppStatus, nullptr, "確認", serverError + "10003)", "リトライ",
       Color::Green, OnPress::Retry},
      {"NotAvailableService with a window", Reason::NotAvailableService, maintenance, "確認",
       kNow + "\n\n期間 : 2023/11/15 07:13 - 2023/11/15 08:13\n\n" + kMayChange, "リトライ", Color::Green,
       OnPress::Retry},
      {"NotAvailableService without its entry", Reason::NotAvailableService, nullptr, "確認",
       kNow + "\n\n" + kApology, "リトライ", Color::Green, OnPress::Retry},
      {"one past the last reason", static_cast<Reason>(7), nullptr, "エラー", serverError + "99999)", "OK",
       Color::Blue, OnPress::Quit},
      {"a negative reason", static_cast<Reason>(-1), maintenance, "エラー", serverError + "99999)", "OK",
       Color::Blue, OnPress::Quit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    detail::FailureDialog dialog = detail::DialogFor(c.reason, c.info);
    // Caption and button are translation keys still to be looked up, whereas the message arrives
    // as finished text with its code or period filled in.
    EXPECT_EQ(Localize::_(dialog.caption), c.caption);
    EXPECT_EQ(dialog.message, c.message);
    EXPECT_EQ(Localize::_(dialog.button), c.button);
    EXPECT_EQ(dialog.color, c.color);
    EXPECT_EQ(dialog.onPress, c.onPress);
  }
}

}  // namespace
}  // namespace Tessera::Test
