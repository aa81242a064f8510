#include "api/Inquiry.h"

namespace Tessera::Request {

void Inquiry::Send(Done done, std::string from, std::string name, std::string title, std::string str) const {
  engine::log::Info("Tessera.Request.Inquiry.Send開始");
  auto report = std::make_shared<Done>(std::move(done));
  // Every inquiry goes to the app id 1, whichever app this build is configured for.
  engine::http::Fields form = {{"app_id", "1"},
                               {"from", std::move(from)},
                               {"name", std::move(name)},
                               {"subject", std::move(title)},
                               {"str", std::move(str)}};
  VerifyServiceStatus(
      [report, form = std::move(form)]() mutable {
        // Built after the check, so the token file is read as it is now.
        auto request = ContentRequest(engine::http::Method::Post, "/inquiry/send", /*bearer=*/true, std::move(form));
        Base::Send(std::move(request), {}, [report](const engine::http::Response* answer) {
          Call(*report, answer != nullptr, std::nullopt, nullptr);
        });
      },
      [report](bool result, Reason reason, ErrorInfo info) { Call(*report, result, reason, std::move(info)); });
}

}  // namespace Tessera::Request
