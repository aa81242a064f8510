#pragma once
// The server's HTTP core on libmicrohttpd. A few event loops (epoll) serve
// every connection, so idle and slow connections cost no thread. Limits hold
// before any route runs: the request head fits in a connection's memory (or
// the answer is 431) and has at most a set number of lines; every body is
// held to its route's limit as it arrives, and what passes the limit is read
// and dropped, never kept; the head must be complete within a deadline from
// the moment the connection waits for it, the whole request within another.
// Pipelined requests are answered in order, and file answers go out from the
// file with sendfile.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tessera::Server::Http {

// One request as a route sees it. Header and query lookups are valid while
// the route (or the access log) runs; for a request the core refused before
// its head was read, they find nothing.
class Request {
 public:
  std::string method;  // "GET", "HEAD", "POST" ...
  std::string path;    // percent-decoded, without the query
  std::string body;    // never more than the route's limit
  std::string peer;    // the connection's numeric address

  // The first value of a header (name without case) or query argument, or nothing.
  std::optional<std::string> Header(std::string_view name) const;
  std::optional<std::string> Query(std::string_view name) const;
  std::string HeaderOr(std::string_view name, std::string fallback = "") const {
    return Header(name).value_or(std::move(fallback));
  }
  std::string QueryOr(std::string_view name, std::string fallback = "") const {
    return Query(name).value_or(std::move(fallback));
  }

  void* connection = nullptr;  // the library's connection, for the lookups
};

// An open file that an answer sends part of; the answer closes it.
class FileBody {
 public:
  FileBody(int fd, std::uint64_t offset, std::uint64_t length) : _fd(fd), offset(offset), length(length) {}
  FileBody(FileBody&& other) noexcept : _fd(std::exchange(other._fd, -1)), offset(other.offset), length(other.length) {}
  FileBody& operator=(FileBody&&) = delete;
  ~FileBody();
  int Release() { return std::exchange(_fd, -1); }

 private:
  int _fd;

 public:
  std::uint64_t offset;
  std::uint64_t length;
};

struct Answer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<FileBody> file;  // sent instead of `body` when set

  Answer& With(std::string name, std::string value) & {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  Answer&& With(std::string name, std::string value) && { return std::move(With(std::move(name), std::move(value))); }
};

using Handler = std::function<Answer(const Request&)>;

struct Route {
  std::string method;  // a GET route also answers HEAD
  std::string path;
  bool prefix = false;  // matches every path that starts with `path`
  std::size_t bodyLimit = 0;
  Handler handler;
};

struct Limits {
  // Everything a connection holds at once: its read buffer and the request
  // head. A head that does not fit gets 431.
  std::size_t connectionMemory = 32 * 1024;
  std::size_t headerLines = 100;
  unsigned connections = 4096;
  unsigned connectionsPerAddress = 0;  // 0: no limit (all of a proxy's come from one address)
  // From the moment a connection waits for a request (opened, or its last
  // answer sent) to the end of the head, and to the end of the body.
  std::chrono::milliseconds headTimeout{10'000};
  std::chrono::milliseconds requestTimeout{30'000};
  // No byte in either direction for this long closes the connection (a
  // client that stopped reading its answer).
  std::chrono::seconds idleTimeout{30};
};

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  unsigned threads = 4;
  Limits limits;
  // Called after each answer went out (also for the answers the core gives
  // itself), with the status sent.
  std::function<void(const Request&, int status)> answered;
};

// Whole JSON answers for refusals: {"error": message}.
Answer JsonError(int status, std::string_view message);

class Server {
 public:
  // Listens and serves at once; throws std::runtime_error when it cannot listen.
  Server(std::vector<Route> routes, Options options);
  ~Server();  // stops serving
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int Port() const;

  struct State;

 private:
  std::unique_ptr<State> _state;
};

}  // namespace Tessera::Server::Http
