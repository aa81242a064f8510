/*
 * Puts the service status check in front of one authorised request, which is built and sent only
 * when the check calls back; a failed check goes to `failed` instead.
 */
#include "api/SectionRequest.h"

#include "store/FileManager.h"

namespace Tessera::Request {

void SectionRequest::SendChecked(Exchange exchange, Done failed,
                                 std::function<void(const engine::http::Response*)> answered) const {
  VerifyServiceStatus(
      [exchange = std::move(exchange), answered = std::move(answered)]() mutable {
        if (exchange.logTokenPath)
          engine::log::Info("fernetTokenPath : " + File::Manager::DeviceIdentifierFilePath().string());
        // The form and the callback are moved out here, so this lambda is good for one call.
        Send(ContentRequest(exchange.method, exchange.path, /*bearer=*/true, std::move(exchange.form)),
             exchange.answerLog, std::move(answered));
      },
      std::move(failed));
}

}  // namespace Tessera::Request
