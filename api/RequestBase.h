#pragma once
// The pattern every exchange with the content server follows: fetch the status
// monitor, stop when this app is under maintenance, otherwise send the content
// request and report its outcome exactly once.
//
// A request class derives from Base and calls Fetch<Record>:
//
//   void News::Fetch(FetchDone<std::vector<Data::NewsListItem>> done) {
//     engine::log::Info("Tessera.Request.News.Fetch開始");
//     Fetch<std::vector<Data::NewsListItem>>(ContentRequest(Method::Get, "/news"), {.logUrl = true},
//                                            std::move(done));
//   }

#include "api/StatusRecords.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/log.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Tessera::Data {

// Details of a failure; created only for NotAvailableService.
struct RequestErrorInfo {
  std::shared_ptr<const ::Tessera::Data::Maintenance> Maintenance;  // the entry in force for this app
};

}  // namespace Tessera::Data

namespace Tessera::Request {

class Base {
 public:
  enum class FaildReason {
    NeedOnline = 0,
    Error = 1,
    Aborted = 2,
    ConnectionTimedOut = 3,
    Timeout = 4,
    NotExistsAppStatus = 5,
    NotAvailableService = 6,
  };
  using Reason = std::optional<FaildReason>;  // absent: a failure the client does not classify
  using ErrorInfo = std::shared_ptr<const Data::RequestErrorInfo>;

  // A command's completion: (result, reason, errorInfo).
  using Done = std::function<void(bool, Reason, ErrorInfo)>;
  // A fetch's completion: the payload is null on failure.
  template <typename Payload>
  using FetchDone = std::function<void(bool, Reason, ErrorInfo, std::shared_ptr<Payload>)>;

  using StatusDone = std::function<void(bool ok, engine::http::State state, const engine::http::Response& response)>;

  virtual ~Base() = default;

  // GET MonitorUrl without credentials; `ok` only for a finished exchange with status 200.
  void FetchServiceStatus(StatusDone done) const;
  // Runs the status check; calls `next` when the service is available for
  // this app, otherwise done(false, reason, errorInfo).
  void VerifyServiceStatus(std::function<void()> next, Done done) const;
  // Reports a failed status check: done(false, reason by the client's final state, null).
  static void FaildProcess(engine::http::State state, const Done& done);

  // "{ApiUrl}{ApiVer}" + path, e.g. Address("/news").
  static std::string Address(std::string_view path);
  // The access token as the token file holds it now; empty when there is none.
  static std::string ReadAccessToken();

 protected:
  struct AnswerLog {
    bool logUrl = false;   // "request Url" + the address
    bool logBody = true;   // "取得JSON : " + the body (see BodyForLog); off for answers that carry a secret
  };

  // A content request: Accept, Bearer credentials when asked, the form, RequestTimeout.
  static engine::http::Request ContentRequest(engine::http::Method method, std::string_view path, bool bearer = true,
                                              engine::http::Fields form = {});

  // The whole sequence: status check, then `request`, then the answer parsed as Payload.
  template <typename Payload>
  void Fetch(engine::http::Request request, AnswerLog log, FetchDone<Payload> done) const {
    auto report = std::make_shared<FetchDone<Payload>>(std::move(done));
    VerifyServiceStatus(
        [request = std::move(request), log, report]() mutable {
          Send(std::move(request), log, [report](const engine::http::Response* answer) {
            std::shared_ptr<Payload> payload = answer ? Parse<Payload>(answer->body) : nullptr;
            Call(*report, payload != nullptr, std::nullopt, nullptr, std::move(payload));
          });
        },
        [report](bool result, Reason reason, ErrorInfo info) { Call(*report, result, reason, std::move(info), nullptr); });
  }

  // A body as a log line shows it: whole up to kLoggedBodyBytes, otherwise
  // cut there (at a character boundary) with its whole length added.
  static constexpr std::size_t kLoggedBodyBytes = 4096;
  static std::string BodyForLog(std::string_view body);

  // Sends a content request and logs its answer; `answered` gets the
  // response of a finished 200 exchange, null for every other outcome.
  static void Send(engine::http::Request request, AnswerLog log,
                   std::function<void(const engine::http::Response*)> answered);

  // The body parsed as Payload; null (and a logged error) when it does not map.
  template <typename Payload>
  static std::shared_ptr<Payload> Parse(const std::string& body) {
    std::optional<engine::json::Json> document = ParseDocument(body);
    if (!document) return nullptr;
    try {
      return std::make_shared<Payload>(engine::json::FromJson<Payload>(*document));
    } catch (const engine::json::Error& e) {
      // A mapping error names the place and the types involved, never a value.
      LogJsonError(e.what());
      return nullptr;
    }
  }

  // The body as a JSON document; nullopt when it is not JSON, with where and
  // what kind of error the parser found logged, but none of the text around
  // it: an answer may carry the access token or a ticket key.
  static std::optional<engine::json::Json> ParseDocument(const std::string& body);
  static void LogJsonError(std::string_view what);

  // Calls a completion that may be empty (the outcome is then dropped).
  template <typename Callback, typename... Args>
  static void Call(const Callback& callback, Args&&... args) {
    if (callback) callback(std::forward<Args>(args)...);
  }
};

// Addresses used without the status check. Movie ids are the list's id texts;
// every query value is percent-encoded.
// "{ApiUrl}{ApiVer}/movies/m3u8?token={token}&id={id}": the movie's HLS playlist.
std::string MovieHlsUrl(std::string_view token, std::string_view movieId);
// "{ApiUrl}/{ApiVer}/movies/mp4?token={token}&id={id}": a "/" between the two,
// so a base address ending in "/" gives "//".
std::string MovieMp4Url(std::string_view token, std::string_view movieId);
// "{ApiUrl}{ApiVer}/web/ticket?key={key}": the ticket application page.
std::string TicketPageUrl(std::string_view accessKey);

}  // namespace Tessera::Request
