#pragma once
// The shape shared by the section list requests and the ticket access key:
// status check, then one authorised request built at that moment (so the
// token file is read after the check), then its answer.

#include "api/RequestBase.h"

#include <string>

namespace Tessera::Request {

class SectionRequest : public Base {
 protected:
  struct Exchange {
    engine::http::Method method = engine::http::Method::Get;
    std::string path;            // below "{ApiUrl}{ApiVer}", e.g. "/news"
    engine::http::Fields form;   // POST fields
    bool logTokenPath = false;   // "fernetTokenPath : " + the token file's path, before sending
    AnswerLog answerLog;
  };

  // Status check, then the exchange; `answered` gets the response of a
  // finished 200 exchange or null, `failed` the outcome of a failed check.
  void SendChecked(Exchange exchange, Done failed, std::function<void(const engine::http::Response*)> answered) const;

  // The whole sequence with the answer parsed as Payload; one report per call.
  template <typename Payload>
  void FetchChecked(Exchange exchange, FetchDone<Payload> done) const {
    auto report = std::make_shared<FetchDone<Payload>>(std::move(done));
    SendChecked(
        std::move(exchange),
        [report](bool result, Reason reason, ErrorInfo info) { Call(*report, result, reason, std::move(info), nullptr); },
        [report](const engine::http::Response* answer) {
          std::shared_ptr<Payload> payload = answer ? Parse<Payload>(answer->body) : nullptr;
          Call(*report, payload != nullptr, std::nullopt, nullptr, std::move(payload));
        });
  }
};

}  // namespace Tessera::Request
