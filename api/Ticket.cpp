/*
 * Builds the ticket requests on top of the status check of SectionRequest. The list goes through
 * FetchChecked, which treats a null payload as a failure. The access key calls SendChecked
 * directly, because there a null key can still be a success.
 */
#include "api/Ticket.h"

namespace Tessera::Request {

void Ticket::Fetch(FetchDone<Items> done) const {
  engine::log::Info("Tessera.Request.Ticket.Fetch開始");
  FetchChecked<Items>({.path = "/tickets", .logTokenPath = true, .answerLog = {.logUrl = true}}, std::move(done));
}

void Ticket::FetchAccessKey(int ticketId, FetchDone<std::string> done) const {
  engine::log::Info("Tessera.Request.Ticket.FetchAccessKey開始");
  // Both callbacks below hold the same `done`, so whichever outcome comes can report it.
  auto report = std::make_shared<FetchDone<std::string>>(std::move(done));
  SendChecked(
      {.method = engine::http::Method::Post,
       .path = "/tickets/access_key",
       .form = {{"ticket_id", std::to_string(ticketId)}},
       .logTokenPath = true,
       .answerLog = {.logUrl = true, .logBody = false}},
      [report](bool result, Reason reason, ErrorInfo info) { Call(*report, result, reason, std::move(info), nullptr); },
      [report](const engine::http::Response* answer) {
        auto key = answer ? ReadAccessKey(answer->body) : std::nullopt;
        // An empty optional reports false with null; an optional holding a null pointer reports
        // true with null.
        Call(*report, key.has_value(), std::nullopt, nullptr, key.value_or(nullptr));
      });
}

std::optional<std::shared_ptr<std::string>> Ticket::ReadAccessKey(const std::string& body) {
  const auto json = ParseDocument(body);
  if (!json) return std::nullopt;
  try {
    // The conversion comes first: a body of the wrong shape throws here and ends as nullopt,
    // before the key is looked at.
    const auto record = engine::json::FromJson<Data::Request::AccessKey>(*json);
    const auto key = json->find("key");
    // The document is asked, not the record, to keep a missing or null key apart from an empty
    // one: "key":"" passes this test and yields a non-null pointer.
    if (key == json->end() || key->is_null()) return std::shared_ptr<std::string>();
    return std::make_shared<std::string>(record.key);
  } catch (const engine::json::Error& e) {
    LogJsonError(e.what());
    return std::nullopt;
  }
}

}  // namespace Tessera::Request
