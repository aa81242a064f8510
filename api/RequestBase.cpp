/*
 * Carries out the steps shared by the content server requests. VerifyServiceStatus asks the status
 * monitor first and runs the next step only if the answer parses and shows no active maintenance
 * for this app; Send then performs the content request and passes on only a finished 200 answer.
 * Failures reach the caller's completion, with a reason where the client's state or the
 * maintenance entry gives one. The address builders at the end work apart from this sequence.
 */
#include "api/RequestBase.h"

#include "core/ConfigProvider.h"
#include "store/FileManager.h"

#include <fmt/format.h>

namespace Tessera::Request {
namespace {

using engine::http::State;

std::chrono::milliseconds RequestTimeout() { return std::chrono::seconds(ConfigProvider::env().RequestTimeout); }

// Query values are percent-encoded; tokens and keys are URL-safe already, so
// this changes nothing for them and keeps anything else from altering the query.
std::string QueryValue(std::string_view value) {
  std::string out;
  // The unsigned type matters: std::isalnum is undefined for negative values, and the hex format
  // needs 0 to 255. A space becomes "%20", and "é" in UTF-8 becomes "%C3%A9".
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

}  // namespace

// The parts are joined with no separator, so `path` must bring its own leading "/".
std::string Base::Address(std::string_view path) {
  return ConfigProvider::ApiUrl() + ConfigProvider::env().ApiVer + std::string(path);
}

std::string Base::ReadAccessToken() { return File::Manager::ReadDeviceIdentifierFile(); }

engine::http::Request Base::ContentRequest(engine::http::Method method, std::string_view path, bool bearer,
                                           engine::http::Fields form) {
  engine::http::Request request{.method = method, .url = Address(path), .headers = {{"Accept", "application/json"}},
                                .form = std::move(form), .timeout = RequestTimeout()};
  // The token file is read for each request, so one built after a new registration carries the new
  // token.
  if (bearer) request.headers.emplace_back("Authorization", "Bearer " + ReadAccessToken());
  return request;
}

void Base::FetchServiceStatus(StatusDone done) const {
  std::string url = ConfigProvider::MonitorUrl();
  engine::log::Info("[BEGIN] サービス状況検証 - リクエストURL : " + engine::log::WithoutQuery(url));
  engine::http::Request request{.method = engine::http::Method::Get, .url = url,
                                .headers = {{"Accept", "application/json"}}, .form = {},
                                .timeout = RequestTimeout()};
  engine::http::Client::the().Send(std::move(request), [done = std::move(done)](const engine::http::Response& r) {
    if (r.state == State::Finished) engine::log::Info(fmt::format("[END] サービス状況検証 - ステータスコード :{}", r.status));
    // The state goes along with `ok` so that a failure can be classified: a finished exchange with
    // status 503 gives false and Finished.
    Call(done, r.state == State::Finished && r.status == 200, r.state, r);
  });
}

void Base::VerifyServiceStatus(std::function<void()> next, Done done) const {
  engine::log::Info("---- サービス状況取得 ----");
  FetchServiceStatus([next = std::move(next), done = std::move(done)](bool ok, State state,
                                                                      const engine::http::Response& response) {
    if (!ok) {
      engine::log::Info("---- 失敗処理実行 ----");
      FaildProcess(state, done);
      return;
    }
    // A 200 answer that does not parse counts as a failure without a reason, and `next` is not
    // run.
    std::shared_ptr<Data::ServiceStatus> status = Parse<Data::ServiceStatus>(response.body);
    if (!status) {
      Call(done, false, std::nullopt, nullptr);
      return;
    }
    // Points into `status`, so it is valid only within this callback. The loop does not stop at a
    // match, so the last entry for this app decides: with state true first and false second, the
    // service counts as available.
    const Data::Maintenance* candidate = nullptr;
    for (const auto& entry : status->maintenances)
      if (entry.id == ConfigProvider::app().Id) candidate = &entry;
    engine::log::Info("サービス状況検証結果 : " + (candidate ? engine::json::Write(*candidate) : std::string()));
    if (candidate && candidate->state) {
      auto info = std::make_shared<Data::RequestErrorInfo>();
      // Copied because `status` ends with this callback, while the caller may keep the error info.
      info->Maintenance = std::make_shared<const Data::Maintenance>(*candidate);
      Call(done, false, FaildReason::NotAvailableService, std::move(info));
      return;
    }
    next();
  });
}

void Base::FaildProcess(State state, const Done& done) {
  // Stays empty for Finished and TransportError: a monitor answer with status 503 is reported
  // without a reason. Aborted is reported as Timeout, like TimedOut.
  Reason reason;
  switch (state) {
    case State::Finished:
    case State::TransportError: break;
    case State::ConnectionTimedOut: reason = FaildReason::ConnectionTimedOut; break;
    case State::Aborted:
    case State::TimedOut: reason = FaildReason::Timeout; break;
  }
  Call(done, false, reason, nullptr);
}

void Base::Send(engine::http::Request request, AnswerLog log,
                std::function<void(const engine::http::Response*)> answered) {
  // Copied first, because the request is moved into the client before the answer is logged.
  std::string url = request.url;
  engine::http::Client::the().Send(
      std::move(request), [url, log, answered = std::move(answered)](const engine::http::Response& response) {
        engine::log::Info("request.State" + std::string(engine::http::StateName(response.state)));
        if (log.logUrl) engine::log::Info("request Url" + engine::log::WithoutQuery(url));
        // Status 200 alone counts: a 204 is passed on as null, and the body of a failed answer is
        // not logged.
        bool ok = response.state == State::Finished && response.status == 200;
        if (response.state == State::Finished) engine::log::Info(fmt::format("response.StatusCode : {}", response.status));
        if (ok && log.logBody) engine::log::Info("取得JSON : " + BodyForLog(response.body));
        // The pointer refers to this callback's argument, so `answered` should use it during the
        // call and not store it.
        answered(ok ? &response : nullptr);
      });
}

std::string Base::BodyForLog(std::string_view body) {
  if (body.size() <= kLoggedBodyBytes) return std::string(body);
  // The body is longer than the limit here, so body[cut] exists. If 5000 bytes have a three-byte
  // character starting at 4095, byte 4096 is a continuation byte, the cut moves back to 4095, and
  // the line still reports 5000.
  size_t cut = kLoggedBodyBytes;
  // Back to the start of a UTF-8 sequence (never a continuation byte 10xxxxxx).
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("{}…（全 {} バイト）", body.substr(0, cut), body.size());
}

std::optional<engine::json::Json> Base::ParseDocument(const std::string& body) {
  // parse_error derives from exception, so its handler must come first or the general one would
  // take its place.
  try {
    return engine::json::Json::parse(body);
  } catch (const engine::json::Json::parse_error& e) {
    // The message ends with "; last read: '<the text read last>'" (and what was
    // expected); only the part before it, kind and line and column, is kept.
    std::string_view message = e.what();
    LogJsonError(message.substr(0, message.find("; last read:")));
  } catch (const engine::json::Json::exception& e) {
    // Others (a number out of range) quote the text too: only their id is kept.
    std::string_view message = e.what();
    // Keeps, for example, "[json.exception.out_of_range.406]". Without a "]", npos + 1 wraps to 0
    // and nothing of the message is logged.
    LogJsonError(message.substr(0, message.find(']') + 1));
  }
  return std::nullopt;
}

void Base::LogJsonError(std::string_view what) { engine::log::Error("JSON の解析に失敗しました : {}", what); }

// The token is part of the returned address, so log it only with the query removed, as
// WithoutQuery does for request addresses.
std::string MovieHlsUrl(std::string_view token, std::string_view movieId) {
  return fmt::format("{}{}/movies/m3u8?token={}&id={}", ConfigProvider::ApiUrl(), ConfigProvider::env().ApiVer,
                     QueryValue(token), QueryValue(movieId));
}

std::string MovieMp4Url(std::string_view token, std::string_view movieId) {
  return fmt::format("{}/{}/movies/mp4?token={}&id={}", ConfigProvider::ApiUrl(), ConfigProvider::env().ApiVer,
                     QueryValue(token), QueryValue(movieId));
}

// Takes the one-time key of an AccessKey record, not the access token.
std::string TicketPageUrl(std::string_view accessKey) {
  return fmt::format("{}{}/web/ticket?key={}", ConfigProvider::ApiUrl(), ConfigProvider::env().ApiVer,
                     QueryValue(accessKey));
}

}  // namespace Tessera::Request
