/*
 * Registers the device with the content server and stores the access token it answers with. Fetch
 * runs the status check, posts the device's data, parses the answer and has WriteTokenFile replace
 * the token file. Only when all of these succeed does the caller get the record; otherwise it gets
 * a failure and a null payload.
 */
#include "api/DeviceIdentifier.h"

#include "core/App.h"
#include "core/ConfigProvider.h"
#include "platform/device.h"
#include "store/FileManager.h"

#include <system_error>

namespace Tessera::Request {
std::string DeviceIdentifier::DeviceType() {
  switch (engine::Device::the().Platform()) {
    case engine::RuntimePlatform::IPhone: return "ios";
    case engine::RuntimePlatform::Android: return "android";
    case engine::RuntimePlatform::WindowsDesktop: return "windows";
    default: return "other";
  }
}

void DeviceIdentifier::Fetch(FetchDone<Record> done) const {
  // Both callbacks below need the completion, and it can be moved only once, so they share it;
  // only one of them reports.
  auto report = std::make_shared<FetchDone<Record>>(std::move(done));
  VerifyServiceStatus(
      [report] {
        std::string appId = std::to_string(ConfigProvider::app().Id);
        // Built after the status check, so the form carries the token as the file holds it at that
        // moment. It goes in `fernet_token`, not in an Authorization header.
        auto request = ContentRequest(engine::http::Method::Post, "/users/device_identifier", /*bearer=*/false,
                                      {{"device_type", DeviceType()},
                                       {"device_token", App::DeviceToken().value_or("")},
                                       {"fernet_token", ReadAccessToken()},
                                       {"app_id", appId},
                                       {"app_version", kAppVersion}});
        // Only these three fields are logged; the device token and the access token stay out of
        // the log.
        engine::log::Info("deviceType : " + DeviceType());
        engine::log::Info("app_id : " + appId);
        engine::log::Info(std::string("app_version : ") + kAppVersion);
        // The answer carries the token: its body is not logged.
        Send(std::move(request), {.logUrl = true, .logBody = false}, [report](const engine::http::Response* answer) {
          std::shared_ptr<Record> record = answer ? Parse<Record>(answer->body) : nullptr;
          // A token that could not be stored turns the whole registration into a failure, even
          // though the server accepted it.
          if (record && !WriteTokenFile(record->FernetToken)) record = nullptr;
          // std::move is only a cast here and the record is emptied later, inside Call, so the
          // null test sees the right value in whichever order the arguments are evaluated.
          Call(*report, record != nullptr, std::nullopt, nullptr, std::move(record));
        });
      },
      [report](bool result, Reason reason, ErrorInfo info) { Call(*report, result, reason, std::move(info), nullptr); });
}

bool DeviceIdentifier::WriteTokenFile(const std::string& token) {
  auto path = File::Manager::DeviceIdentifierFilePath();
  try {
    // The three leading bytes are the UTF-8 byte-order mark; they belong to the file, not to the
    // token in the record.
    File::Manager::ReplaceFileAtomically(path, "\xEF\xBB\xBF" + token);
  } catch (const std::system_error& e) {
    engine::log::Error(std::string("トークンを保存できません : ") + e.what());
    return false;
  }
  engine::log::Info("write token: " + path.string());
  return true;
}

}  // namespace Tessera::Request
