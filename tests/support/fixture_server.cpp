/*
 * Provides three loopback peers for network tests: a scripted HTTP server, a port that never
 * completes a connection and a listener that keeps raw request heads. In the first, a request
 * reaches Answer() on a server thread, is recorded, is matched to a handler, and the resulting
 * Reply picks how the body is sent. mutex_ guards the routes, the recorded requests, the release
 * counter and the stop flag. Waiting answers sleep on stopped_, so Stop() must set its flag and
 * wake them before it joins the server thread.
 */
#include "tests/support/fixture_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <tuple>

namespace Tessera::Test {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values other than EOF, so the bytes pass through as
  // unsigned char.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// A key that is present with an empty value gives an empty string, and only a missing key gives
// nullopt.
std::optional<std::string> First(const std::multimap<std::string, std::string>& map, const std::string& key) {
  auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

SeenRequest Record(const httplib::Request& request) {
  SeenRequest seen;
  seen.method = request.method;
  seen.path = request.path;
  seen.params.insert(request.params.begin(), request.params.end());
  // Names are folded here and again in Header(), so "Content-Type" and "content-type" meet.
  // Repeated headers all stay, as the target is a multimap.
  for (const auto& [name, value] : request.headers) seen.headers.emplace(Lower(name), value);
  seen.body = request.body;
  return seen;
}

// A socket listening on a free 127.0.0.1 port; returns it and the port.
std::pair<int, int> ListenOnLoopback(int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in `address` is still zero, so bind() lets the kernel choose one, and getsockname()
  // then reads back the choice. It must come after bind().
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("fixture: cannot listen on 127.0.0.1");
  }
  return {fd, ntohs(address.sin_port)};
}

Reply NotFound() {
  Reply reply;
  reply.status = 404;
  reply.body = "not found";
  reply.contentType = "text/plain";
  return reply;
}

std::string LoopbackUrl(int port, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

}  // namespace

std::optional<std::string> SeenRequest::Header(std::string_view name) const { return First(headers, Lower(name)); }

// Unlike header names, field names are matched with their case.
std::optional<std::string> SeenRequest::Param(std::string_view name) const { return First(params, std::string(name)); }

FixtureServer::FixtureServer() : server_(std::make_unique<httplib::Server>()) {
  // Short keep-alive so that Stop() does not wait long for idle connections.
  server_->set_keep_alive_timeout(1);
  auto answer = [this](const httplib::Request& request, httplib::Response& response) { Answer(request, response); };
  // Both patterns catch every path, so the choice of route is left to Answer() and unrouted
  // requests are recorded too.
  server_->Get(".*", answer);
  server_->Post(".*", answer);
  // Binding before the thread starts makes the port known, and a failure throwable, in the
  // constructor.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fixture server: no free port on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only ends a server that is running, so wait for the accept loop.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FixtureServer::~FixtureServer() { Stop(); }

void FixtureServer::Route(const std::string& method, const std::string& path, Reply reply) {
  // A fixed reply becomes a handler that returns a copy for each request, so Answer() has one kind
  // of route to deal with.
  Route(method, path, [reply = std::move(reply)](const SeenRequest&) { return reply; });
}

void FixtureServer::Route(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{method, path}] = std::move(handler);
}

std::string FixtureServer::Url(std::string_view path) const { return LoopbackUrl(port_, path); }

std::vector<SeenRequest> FixtureServer::Requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::size_t FixtureServer::Count(std::string_view path) const {
  std::lock_guard lock(mutex_);
  // Compares the path alone, so GET and POST add up, and requests answered with 404 count as well.
  return std::ranges::count_if(seen_, [path](const SeenRequest& seen) { return seen.path == path; });
}

void FixtureServer::Release() {
  {
    std::lock_guard lock(mutex_);
    // A counter rather than a flag, because each held answer compares it with the value it saw at
    // its start. Going from 0 to 1 frees answers that saw 0, while a later one sees 1 and waits
    // for 2.
    ++releases_;
  }
  stopped_.notify_all();
}

// The flag is set under the mutex so that a waiter cannot miss it between its check and its sleep.
// The lock is dropped before the join because running answers need it to finish. A second call,
// such as the destructor's after an explicit Stop(), returns at once.
void FixtureServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void FixtureServer::Answer(const httplib::Request& request, httplib::Response& response) {
  SeenRequest seen = Record(request);
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler and the delay, so a test can see a request whose answer is still
    // pending.
    seen_.push_back(seen);
    auto found = routes_.find({seen.method, seen.path});
    // The handler is copied out and run without the lock, so it may call Requests() or Route()
    // itself, and a slow one does not block other requests.
    if (found != routes_.end()) handler = found->second;
  }
  Reply reply = handler ? handler(seen) : NotFound();
  WaitUnlessStopped(reply.delay);
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  // The body modes are tried in a fixed order and the first that applies wins: stall, generated,
  // hold, chunked, truncate, plain. A stall point at or past the end of the body falls through to
  // the later modes.
  if (reply.stallAfter && *reply.stallAfter < reply.body.size()) {
    // The provider runs after Answer() has returned, so it owns a copy of the body. The server
    // calls it again with the advanced offset until the announced length is sent.
    response.set_content_provider(reply.body.size(), reply.contentType,
                                  [this, body = reply.body, at = *reply.stallAfter, stall = reply.stall](
                                      std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset < at) return sink.write(body.data() + offset, at - offset);
                                    // A byte now and then while stalled: a write to a client that went
                                    // away fails, which frees this thread at once.
                                    auto until = std::chrono::steady_clock::now() + stall;
                                    // Stops one byte short so that the final write has something
                                    // to send. With 10 bytes, a stall point of 4 and a stall of
                                    // 120 ms, three single bytes go out at about 0, 50 and 100 ms,
                                    // then the last three together.
                                    while (offset + 1 < body.size() && std::chrono::steady_clock::now() < until &&
                                           !Stopping()) {
                                      if (!sink.write(body.data() + offset++, 1)) return false;
                                      WaitUnlessStopped(std::chrono::milliseconds(50));
                                    }
                                    return sink.write(body.data() + offset, body.size() - offset);
                                  });
    return;
  }
  if (reply.generatedBodyBytes) {
    response.set_content_provider(
        *reply.generatedBodyBytes, reply.contentType,
        [this](std::size_t, std::size_t length, httplib::DataSink& sink) {
          static const std::string chunk(64 * 1024, 'x');
          // `length` is what remains to be sent, so the last piece may be short: 150000 bytes go
          // out as 65536, 65536 and 18928.
          std::size_t size = std::min(length, chunk.size());
          if (!sink.write(chunk.data(), size)) return false;
          generatedBytesSent_ += size;
          return true;
        });
    return;
  }
  if (reply.holdAfter) {
    std::size_t releasesBefore = 0;
    {
      std::lock_guard lock(mutex_);
      // Read before any of the body goes out, so a Release() made after the client has received
      // the first part is sure to count.
      releasesBefore = releases_;
    }
    // One writer serves both the chunked and the fixed-length form. The hold point is clamped to
    // the body size, and a hold point of 0 waits before the first body byte.
    auto write = [this, releasesBefore, body = reply.body, held = std::min(*reply.holdAfter, reply.body.size())](
                     std::size_t offset, httplib::DataSink& sink) {
      if (offset < held) return sink.write(body.data() + offset, held - offset);
      std::unique_lock lock(mutex_);
      stopped_.wait(lock, [&] { return releases_ > releasesBefore || stopping_; });
      if (stopping_) return false;
      // Unlocked before writing, so a slow client cannot block other answers or Release().
      lock.unlock();
      // A chunked body gets one more call once everything is sent. The wait then passes at once,
      // as the counter never falls, and done() ends the body.
      if (offset < body.size()) return sink.write(body.data() + offset, body.size() - offset);
      sink.done();  // the end of a chunked body
      return true;
    };
    if (reply.chunked) {
      response.set_chunked_content_provider(
          reply.contentType, [write](std::size_t offset, httplib::DataSink& sink) { return write(offset, sink); });
    } else {
      response.set_content_provider(reply.body.size(), reply.contentType,
                                    [write](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      return write(offset, sink);
                                    });
    }
    return;
  }
  if (reply.chunked) {
    response.set_chunked_content_provider(reply.contentType, [body = reply.body](std::size_t, httplib::DataSink& sink) {
      if (!sink.write(body.data(), body.size())) return false;
      sink.done();
      return true;
    });
    return;
  }
  if (!reply.truncateAfter || *reply.truncateAfter >= reply.body.size()) {
    response.set_content(reply.body, reply.contentType);
    return;
  }
  // Returning false after the first part makes the server drop the connection.
  response.set_content_provider(reply.body.size(), reply.contentType,
                                [body = reply.body, sent = *reply.truncateAfter](
                                    std::size_t, std::size_t, httplib::DataSink& sink) {
                                  sink.write(body.data(), sent);
                                  return false;
                                });
}

// Takes mutex_ itself, so it must not be called with the lock held.
bool FixtureServer::Stopping() {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void FixtureServer::WaitUnlessStopped(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return;
  std::unique_lock lock(mutex_);
  // Release() notifies the same condition variable; the predicate keeps such a wake-up from
  // cutting a delay short.
  stopped_.wait_for(lock, duration, [this] { return stopping_; });
}

StalledPort::StalledPort() {
  std::tie(listener_, port_) = ListenOnLoopback(0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  // Connections that are never accepted fill the listen queue; the kernel then
  // drops further connection requests instead of answering them.
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, since connect() would otherwise hang this constructor as soon as the queue is
    // full. The sockets stay open until the destructor to keep their places.
    int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ::fcntl(filler, F_SETFL, O_NONBLOCK);
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(filler);
  }
}

StalledPort::~StalledPort() {
  for (int filler : fillers_) ::close(filler);
  ::close(listener_);
}

std::string StalledPort::Url(std::string_view path) const { return LoopbackUrl(port_, path); }

RawListener::RawListener() {
  std::tie(listener_, port_) = ListenOnLoopback(16);
  // Started last, once the listener that Serve() polls exists.
  thread_ = std::thread([this] { Serve(); });
}

RawListener::~RawListener() {
  stopping_ = true;
  // Joined before the listener is closed, so Serve() never polls a closed descriptor.
  thread_.join();
  ::close(listener_);
}

std::string RawListener::Url(std::string_view path) const { return LoopbackUrl(port_, path); }

std::vector<std::string> RawListener::Heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

void RawListener::Serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The short time-out lets the loop notice stopping_ while no client connects.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    std::string received;
    char buffer[4096];
    std::size_t end = std::string::npos;
    // The head may arrive in pieces, so the whole text is searched after each read, which also
    // finds a blank line split between two reads. A client silent for a second is given up on and
    // its head is not kept.
    while ((end = received.find("\r\n\r\n")) == std::string::npos) {
      pollfd readable{connection, POLLIN, 0};
      if (::poll(&readable, 1, 1000) <= 0) break;
      ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    if (end != std::string::npos) {
      std::lock_guard lock(mutex_);
      // Keeps the line end of the last header and drops the blank line: for "GET / HTTP/1.1\r\nA:
      // b\r\n\r\n" `end` is 20 and 22 bytes are kept. Stored before the answer is sent, so a
      // client that has its answer finds the head in Heads().
      heads_.push_back(received.substr(0, end + 2));
    }
    static constexpr std::string_view answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(connection);
  }
}

}  // namespace Tessera::Test
