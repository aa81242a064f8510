#pragma once
// A small HTTP server for network tests, in-process on a free 127.0.0.1 port.
// Routes answer with chosen statuses, bodies and headers, optionally after a
// delay or with the body cut off; every request is recorded for the test to
// inspect. Stop() makes the port refuse connections.
//
//   Tessera::Test::FixtureServer server;
//   server.Route("GET", "/api/v1/news", {.status = 401});
//   client.Send({.url = server.Url("/api/v1/news")}, ...);
//   EXPECT_EQ(server.Count("/api/v1/news"), 1);

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace Tessera::Test {

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Wait this long before answering (cut short by Stop()).
  std::chrono::milliseconds delay{0};
  // Announce the whole body but send only its first N bytes, then close the connection.
  std::optional<std::size_t> truncateAfter;
  // Send the first N bytes of the body, then a byte every 50 ms for `stall`
  // (cut short by Stop() or by the client going away), then the rest.
  std::optional<std::size_t> stallAfter;
  std::chrono::milliseconds stall{0};
  // Instead of `body`: a body of this many bytes ('x'), made while it is sent
  // and never held whole, for answers larger than a test should keep in memory.
  std::optional<std::size_t> generatedBodyBytes;
  // Send the first N bytes of `body`, then hold the rest back until the next
  // Release() (Stop() drops the connection instead), for answers caught half-way.
  std::optional<std::size_t> holdAfter;
  // Send `body` in chunks, announcing no length.
  bool chunked = false;
};

struct SeenRequest {
  std::string method;
  std::string path;                             // without the query
  std::multimap<std::string, std::string> params;  // query and form fields
  std::multimap<std::string, std::string> headers; // names in lower case
  std::string body;

  // The first value of a header (name in any case) or of a field.
  std::optional<std::string> Header(std::string_view name) const;
  std::optional<std::string> Param(std::string_view name) const;
};

class FixtureServer {
 public:
  using Handler = std::function<Reply(const SeenRequest&)>;

  FixtureServer();  // listening when constructed
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  // Method "GET" or "POST" and an exact path; a later route for the same pair
  // replaces the earlier one. Unrouted requests get 404.
  void Route(const std::string& method, const std::string& path, Reply reply);
  void Route(const std::string& method, const std::string& path, Handler handler);

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path = "") const;

  std::vector<SeenRequest> Requests() const;
  std::size_t Count(std::string_view path) const;
  // Bytes of generated bodies handed to the connection so far.
  std::size_t GeneratedBytesSent() const { return generatedBytesSent_; }
  // Lets every answer held back by `holdAfter` so far send the rest of its body.
  void Release();

  // Stops listening and wakes delayed answers; afterwards connections to Port() are refused.
  void Stop();

 private:
  void Answer(const httplib::Request& request, httplib::Response& response);
  bool Stopping();
  void WaitUnlessStopped(std::chrono::milliseconds duration);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::size_t releases_ = 0;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::vector<SeenRequest> seen_;
  std::atomic<std::size_t> generatedBytesSent_ = 0;
};

// A 127.0.0.1 port that never completes a connection: its listen queue is
// filled and never accepted, so further connection attempts hang until the
// client gives up. For connection time-outs.
class StalledPort {
 public:
  StalledPort();
  ~StalledPort();
  StalledPort(const StalledPort&) = delete;
  StalledPort& operator=(const StalledPort&) = delete;

  int Port() const { return port_; }
  std::string Url(std::string_view path = "") const;

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  int port_ = 0;
};

// A 127.0.0.1 port that answers every request with an empty 200 and keeps each
// request's head (request line and header lines) byte for byte, for checks that
// an HTTP parser would blur, such as the trailing space of "Bearer ".
class RawListener {
 public:
  RawListener();
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  std::string Url(std::string_view path = "") const;
  std::vector<std::string> Heads() const;

 private:
  void Serve();

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace Tessera::Test
