#pragma once
// The HTTP client: plain requests and one-shot file downloads, run without
// blocking and finished from the main loop.
//
// The main loop calls Pump() once a frame. Every callback (completion and
// download progress) runs inside Pump() on the thread that calls it, never
// inside Send(), Download() or Abort(); each request's completion runs exactly
// once. A callback may start or abort other requests.

#include <algorithm>
#include <cctype>
#include "platform/service.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::http {

enum class Method { Get, Post };

// How an exchange ended.
enum class State {
  Finished,            // an answer arrived; see Response::status for what it said
  TransportError,      // no answer: connection refused, DNS failure, cut-off body, unwritable download file...
  Aborted,             // Client::Abort was called before the exchange ended
  ConnectionTimedOut,  // the time-out ran out before a connection was established
  TimedOut,            // connected, but the whole exchange took longer than the time-out
};

// "Finished", "TransportError", "Aborted", "ConnectionTimedOut", "TimedOut".
inline std::string_view StateName(State state) {
  switch (state) {
    case State::Finished: return "Finished";
    case State::TransportError: return "TransportError";
    case State::Aborted: return "Aborted";
    case State::ConnectionTimedOut: return "ConnectionTimedOut";
    case State::TimedOut: return "TimedOut";
  }
  return "Unknown";
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// The default limit on an answer's body held in memory.
inline constexpr std::size_t kDefaultMaxBodyBytes = 16 * 1024 * 1024;

struct Request {
  Method method = Method::Get;
  std::string url;
  Fields headers;  // sent as given, in order
  Fields form;     // POST body as application/x-www-form-urlencoded; a GET sends no body
  // Limit for the whole exchange, connecting included. Zero means no limit.
  std::chrono::milliseconds timeout{0};
  // Limit on the body kept in Response::body. An answer whose body grows past
  // it is cut off while it arrives and ends as a TransportError, so no more
  // than this is ever held. The 200 body of a download streams to its file
  // and has no limit; the body of any other answer to a download has this one.
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
};

struct Response {
  State state = State::TransportError;
  int status = 0;    // HTTP status of a finished exchange, 0 otherwise
  Fields headers;    // of the final answer, names as the server wrote them
  std::string body;  // empty for a download that was saved to its file
  std::string error; // what went wrong when state is not Finished (no address, no credential)

  // The value of the last header with this name (compared without case).
  std::optional<std::string> Header(std::string_view name) const;
  // Finished with a status in 200..299.
  bool Succeeded() const { return state == State::Finished && status >= 200 && status < 300; }
};

using RequestId = std::uint64_t;  // 0 is never handed out
using Completion = std::function<void(const Response&)>;
// Bytes of the body received so far, and the announced total (-1 when unknown).
using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

// The installed client is reached through Client::the(); app/ or a test
// installs one with Client::install (see platform/service.h).
class Client : public Service<Client> {
 public:
  virtual RequestId Send(Request request, Completion done) = 0;

  // Streams the body of a 200 answer into a file beside `target` (creating
  // missing parent directories) and renames it over `target` once the whole
  // body has arrived. Any other outcome, other 2xx answers such as 206 or 204
  // included, leaves `target` as it was and removes the partial file; the body
  // of an answer other than 200 is kept in Response::body. So the file was
  // saved exactly when the completion sees Finished with status 200.
  // `progress` runs from Pump() whenever more of a 200 body has arrived.
  virtual RequestId Download(Request request, std::filesystem::path target, Progress progress,
                             Completion done) = 0;

  // Ends a request that is still running; its completion then reports Aborted
  // from the next Pump(). Unknown ids are ignored, and so are requests whose
  // outcome is already decided even if their completion has not run yet (one
  // that finished in the same Pump() as the calling callback, for instance):
  // those report their own outcome.
  virtual void Abort(RequestId id) = 0;

  // Moves every running exchange on without waiting and delivers what has ended.
  virtual void Pump() = 0;

  // Requests started and not yet delivered.
  virtual std::size_t Pending() const = 0;
};

inline std::optional<std::string> Response::Header(std::string_view name) const {
  auto sameName = [name](const auto& header) {
    return std::ranges::equal(header.first, name, [](unsigned char a, unsigned char b) {
      return std::tolower(a) == std::tolower(b);
    });
  };
  auto found = std::find_if(headers.rbegin(), headers.rend(), sameName);
  if (found == headers.rend()) return std::nullopt;
  return found->second;
}

}  // namespace engine::http
