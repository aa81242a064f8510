/*
 * Runs an HTTP server on libmicrohttpd, whose event loops call static functions of State to find
 * the route, gather the body and queue the handler's answer. A request lives in an Exchange made
 * at its request line, carried in the library's context pointer and freed on completion. OnRequest
 * is called first for the head, then for pieces of the body, then once more to answer. The same
 * callbacks move a connection's deadline along in the Watchdog, whose own thread shuts down
 * sockets that miss it. The routes stay unchanged after construction, so lookups take no lock,
 * while the Watchdog's table is guarded by its mutex.
 */
#include "server/http_server.h"

#include "platform/log.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace Tessera::Server::Http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kJson = "application/json; charset=utf-8";

// Closes connections that keep a request unfinished past its deadline. The
// event loops never block on a slow client, but each open connection holds
// a descriptor and its memory; this bounds how long a client may hold them
// without sending a whole request, however slowly it trickles bytes in.
class Watchdog {
 public:
  explicit Watchdog(const Limits& limits) : _limits(limits), _thread([this] { Run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(_mutex);
      _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
  }

  // A connection opened, or its last answer went out: the next head is due.
  void Waiting(const void* connection, int fd) {
    std::lock_guard lock(_mutex);
    auto now = Clock::now();
    // Assigning rather than inserting replaces an entry left under the same connection pointer.
    _entries[connection] = {fd, now, now + _limits.headTimeout};
  }
  void Waiting(const void* connection) {
    std::lock_guard lock(_mutex);
    if (auto it = _entries.find(connection); it != _entries.end()) {
      it->second.since = Clock::now();
      it->second.deadline = it->second.since + _limits.headTimeout;
    }
  }
  // The head is in: the body is due by the request deadline.
  void HeadRead(const void* connection) {
    std::lock_guard lock(_mutex);
    if (auto it = _entries.find(connection); it != _entries.end()) {
      // Counted from `since`, not from now, so a slow head uses up the body's time: with 10 s and
      // 30 s limits, a head that ends after 8 s leaves 22 s for the body.
      it->second.deadline = it->second.since + _limits.requestTimeout;
    }
  }
  // The request is complete; the answer is bound by the idle time-out only.
  void Answering(const void* connection) {
    std::lock_guard lock(_mutex);
    // No clock reading reaches this value, so Run skips the entry until Waiting sets a new
    // deadline.
    if (auto it = _entries.find(connection); it != _entries.end()) it->second.deadline = Clock::time_point::max();
  }
  // Called before the library closes the descriptor, so that the watchdog
  // never shuts down a descriptor that was closed and reused meanwhile.
  void Closed(const void* connection) {
    std::lock_guard lock(_mutex);
    _entries.erase(connection);
  }

 private:
  struct Entry {
    int fd;
    Clock::time_point since;
    Clock::time_point deadline;
  };

  // Holds the mutex except while it waits, so an entry cannot be removed by Closed between the
  // deadline check and the shutdown.
  void Run() {
    std::unique_lock lock(_mutex);
    while (!_stopping) {
      // Deadlines are looked at about every 100 ms, so a connection may outlive its own by roughly
      // that much. A wake-up for any other reason only causes an extra look, and the loop
      // condition then sees `_stopping`.
      _wake.wait_for(lock, std::chrono::milliseconds(100));
      auto now = Clock::now();
      for (auto it = _entries.begin(); it != _entries.end();) {
        if (it->second.deadline > now) {
          ++it;
          continue;
        }
        // The event loop sees the end of the stream and closes the connection.
        shutdown(it->second.fd, SHUT_RDWR);
        // Dropped at once so that the socket is shut down a single time. Later calls for this
        // connection find no entry and do nothing.
        it = _entries.erase(it);
      }
    }
  }

  const Limits& _limits;
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _stopping = false;
  std::unordered_map<const void*, Entry> _entries;
  // Declared last: the thread starts in the constructor and uses the mutex, the flag and the
  // table, which must exist by then.
  std::thread _thread;
};

// One request from its request line to its answer.
struct Exchange {
  Request request;
  const Route* route = nullptr;
  // Tells the library's first call for a request, which brings the head alone, from the later
  // ones.
  bool headRead = false;
  bool tooLarge = false;  // the body passed the route's limit
  // Counts the dropped bytes too, so it can exceed the size of the kept body.
  std::size_t received = 0;
};

// Accepts digits only, to the end of the text: "120" gives 120, while a null pointer, "", "-1",
// "12a" and a value past 64 bits give nothing.
std::optional<std::uint64_t> Decimal(const char* text) {
  if (!text || !*text) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text + std::char_traits<char>::length(text);
  auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Asks for the numeric form, which needs no name lookup that could stall the event loop. Returns
// an empty string when the address cannot be had.
std::string PeerAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "";
  char host[NI_MAXHOST] = "";
  socklen_t length = info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (getnameinfo(info->client_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "";
  return host;
}

// Cuts at the first question mark: "/status?x=1" gives "/status". The result is still
// percent-encoded.
std::string WithoutQuery(const char* uri) {
  std::string_view text(uri ? uri : "");
  return std::string(text.substr(0, text.find('?')));
}

// Has the signature the library wants for its free callback; the pointer must be the std::string
// that Queue allocated, not its characters.
void FreeString(void* text) { delete static_cast<std::string*>(text); }

}  // namespace

// The descriptor is -1 after Release or a move, so only the last owner closes it.
FileBody::~FileBody() {
  if (_fd >= 0) close(_fd);
}

std::optional<std::string> Request::Header(std::string_view name) const {
  if (!connection) return std::nullopt;
  const char* value =
      MHD_lookup_connection_value(static_cast<MHD_Connection*>(connection), MHD_HEADER_KIND, std::string(name).c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// An argument written without "=" has a null value in the library and so reads as absent.
std::optional<std::string> Request::Query(std::string_view name) const {
  if (!connection) return std::nullopt;
  const char* value = MHD_lookup_connection_value(static_cast<MHD_Connection*>(connection), MHD_GET_ARGUMENT_KIND,
                                                  std::string(name).c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

Answer JsonError(int status, std::string_view message) {
  Answer answer;
  answer.status = status;
  answer.body = nlohmann::json{{"error", message}}.dump();
  answer.headers.emplace_back("Content-Type", kJson);
  return answer;
}

struct Server::State {
  // The watchdog keeps a reference to the limits, so it is given those of the member `options`;
  // the parameter of the same name is moved from and ends with the constructor.
  State(std::vector<Route> routes, Options options)
      : routes(std::move(routes)), options(std::move(options)), watchdog(this->options.limits) {
    // The index points into the member vector, so `routes` must not grow, shrink or be reordered
    // afterwards.
    for (const auto& route : this->routes) {
      if (!route.prefix) exact[route.path].push_back(&route);
    }
  }

  // Tries exact paths first, then the prefix routes in the order they were listed, where the first
  // match wins, not the longest. A known path with another method falls through to the prefixes
  // and may end as null, which Dispatch answers with 404.
  const Route* Find(const std::string& method, const std::string& path) const {
    auto matches = [&](const Route& route) {
      return route.method == method || (route.method == "GET" && method == "HEAD");
    };
    if (auto it = exact.find(path); it != exact.end()) {
      for (const Route* route : it->second) {
        if (matches(*route)) return route;
      }
    }
    for (const auto& route : routes) {
      if (route.prefix && path.starts_with(route.path) && matches(route)) return &route;
    }
    return nullptr;
  }

  // Turns an exchange into an answer whatever happens: an exception must not travel up into the
  // library's C code, so it is logged and becomes a 500 without its details. The handler runs on
  // an event loop's thread, so a slow one holds up the other connections of that loop.
  Answer Dispatch(const Exchange& exchange) const {
    if (!exchange.route) return JsonError(404, "no such address");
    if (exchange.tooLarge) return JsonError(413, "the request body is too large");
    try {
      return exchange.route->handler(exchange.request);
    } catch (const std::exception& e) {
      engine::log::Error("{} {} failed: {}", exchange.request.method, exchange.request.path, e.what());
    } catch (...) {
      engine::log::Error("{} {} failed", exchange.request.method, exchange.request.path);
    }
    return JsonError(500, "internal error");
  }

  static MHD_Result Queue(MHD_Connection* connection, Answer answer) {
    MHD_Response* response = nullptr;
    // Release gives the descriptor to the response, which closes it when it is destroyed; the
    // FileBody then no longer does.
    if (answer.file) {
      std::uint64_t offset = answer.file->offset, length = answer.file->length;
      response = MHD_create_response_from_fd_at_offset64(length, answer.file->Release(), offset);
    } else {
      // The library sends the bytes after this function has returned, so the text moves to the
      // heap and FreeString deletes it once the response is done with. If no response was made,
      // that callback never runs and the text is deleted here.
      auto* body = new std::string(std::move(answer.body));
      response = MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), FreeString, body);
      if (!response) delete body;
    }
    // MHD_NO makes the library close the connection without an answer.
    if (!response) return MHD_NO;
    for (const auto& [name, value] : answer.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    // Gives up this function's reference only; a queued response holds its own until it has been
    // sent.
    MHD_destroy_response(response);
    return queued;
  }

  // The head is complete: the route, the limits that can be judged before
  // any body byte is read, and what the request looks like to the route.
  MHD_Result ReadHead(MHD_Connection* connection, Exchange& exchange, const char* url, const char* method) {
    exchange.headRead = true;
    watchdog.HeadRead(connection);
    exchange.request.method = method;
    exchange.request.path = url;
    exchange.request.peer = PeerAddress(connection);
    exchange.request.connection = connection;
    // With a null iterator the library just counts the lines. At a limit of 100, a request with
    // 100 lines passes and one with 101 gets 431.
    if (static_cast<std::size_t>(MHD_get_connection_values(connection, MHD_HEADER_KIND, nullptr, nullptr)) >
        options.limits.headerLines) {
      return Queue(connection, JsonError(431, "the request has too many header lines"));
    }
    exchange.route = Find(exchange.request.method, exchange.request.path);
    // An unknown path is not judged by size: its body is read and dropped, and the answer is 404
    // rather than 413.
    std::size_t limit = exchange.route ? exchange.route->bodyLimit : 0;
    // A chunked body declares no length, so this finds nothing and ReadBody has to catch an excess
    // as it arrives.
    auto declared = Decimal(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH));
    if (exchange.route && declared && *declared > limit) {
      exchange.tooLarge = true;
      // A client waiting for "100 Continue" sends nothing more: refuse at once.
      // Any other body is read and dropped, so that the client, still
      // sending, is not cut off before it can read the refusal.
      const char* expect = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_EXPECT);
      if (expect && std::string_view(expect) == "100-continue") return Queue(connection, Dispatch(exchange));
    }
    // Going on without a queued answer tells the library to read the body.
    return MHD_YES;
  }

  // Keeps the body while it fits. With a limit of 4096, pieces of 3000 and 2000 bytes make 5000:
  // the second piece sets `tooLarge`, and the first is thrown away. A body of exactly the limit is
  // kept.
  void ReadBody(Exchange& exchange, const char* data, std::size_t size) {
    exchange.received += size;
    if (!exchange.route || exchange.tooLarge) return;
    if (exchange.received > exchange.route->bodyLimit) {
      exchange.tooLarge = true;
      // Swapping with an empty string gives the memory back at once; clear() would usually keep
      // it.
      std::string().swap(exchange.request.body);
      return;
    }
    exchange.request.body.append(data, size);
  }

  static MHD_Result OnRequest(void* self, MHD_Connection* connection, const char* url, const char* method,
                              const char*, const char* data, std::size_t* size, void** context) {
    auto& state = *static_cast<State*>(self);
    auto& exchange = *static_cast<Exchange*>(*context);  // made at the request line
    if (!exchange.headRead) return state.ReadHead(connection, exchange, url, method);
    // Setting the size to 0 tells the library that the whole piece was taken; otherwise it would
    // offer the rest again.
    if (*size > 0) {
      state.ReadBody(exchange, data, *size);
      *size = 0;
      return MHD_YES;
    }
    // The library may hand over an empty piece of the body; the request is
    // complete (and an answer may be queued) only when it hands over none.
    if (data) return MHD_YES;
    // Lifted before the handler runs, so that the time it takes does not count against the
    // client's deadline.
    state.watchdog.Answering(connection);
    return Queue(connection, state.Dispatch(exchange));
  }

  // Called before the headers are parsed. The returned pointer becomes the request's context,
  // which OnRequest relies on and OnCompleted deletes. A request refused by the library itself
  // still has this path for the access log, but an empty method.
  static void* OnRequestLine(void*, const char* uri, MHD_Connection*) {
    auto* exchange = new Exchange;
    exchange->request.path = WithoutQuery(uri);  // until the decoded path is known
    return exchange;
  }

  // Runs at the end of a request, answered or broken off. It takes the Exchange back, reports only
  // answers that went out, and starts the deadline for the connection's next head.
  static void OnCompleted(void* self, MHD_Connection* connection, void** context, MHD_RequestTerminationCode how) {
    auto& state = *static_cast<State*>(self);
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(*context));
    *context = nullptr;
    if (!exchange) return;
    const MHD_ConnectionInfo* status = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS);
    if (how == MHD_REQUEST_TERMINATED_COMPLETED_OK && status && status->http_status != 0 && state.options.answered) {
      // Without a complete head the lookups must find nothing, so the pointer stays null.
      exchange->request.connection = exchange->headRead ? connection : nullptr;
      try {
        state.options.answered(exchange->request, static_cast<int>(status->http_status));
      } catch (const std::exception& e) {
        engine::log::Error("the access log failed: {}", e.what());
      }
    }
    state.watchdog.Waiting(connection);
  }

  // Puts a new connection under the head deadline before it has sent anything, and takes it out
  // again at its close.
  static void OnConnection(void* self, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    auto& state = *static_cast<State*>(self);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) return state.watchdog.Closed(connection);
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (fd) state.watchdog.Waiting(connection, fd->connect_fd);
  }

  static void OnLibraryMessage(void*, const char* format, va_list arguments) {
    // A longer message is cut to 511 characters.
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string_view line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    engine::log::Debug("http: {}", line);
  }

  void Start() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Takes numeric addresses only, so a name such as "localhost" is refused instead of being
    // looked up.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* address = nullptr;
    std::string port = std::to_string(options.port);
    if (getaddrinfo(options.host.c_str(), port.c_str(), &hints, &address) != 0 || !address) {
      throw std::runtime_error("cannot listen on " + options.host + ":" + port + ": not a numeric address");
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(address, freeaddrinfo);
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG;
    // The flag has to agree with the family of the address passed below.
    if (address->ai_family == AF_INET6) flags |= MHD_USE_IPv6;
    const Limits& limits = options.limits;
    // The options are variadic, so each value must have the very type its tag calls for; hence the
    // casts and `1u`. The list must end with MHD_OPTION_END. The port argument is 0 because the
    // socket address carries the port.
    daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &State::OnRequest, this,  //
        MHD_OPTION_EXTERNAL_LOGGER, &State::OnLibraryMessage, this,
        MHD_OPTION_SOCK_ADDR, address->ai_addr,
        MHD_OPTION_THREAD_POOL_SIZE, std::max(1u, options.threads),
        MHD_OPTION_CONNECTION_LIMIT, limits.connections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.connectionsPerAddress,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits.idleTimeout.count()),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connectionMemory,
        MHD_OPTION_LISTEN_BACKLOG_SIZE, static_cast<unsigned>(SOMAXCONN),
        MHD_OPTION_LISTENING_ADDRESS_REUSE, 1u,
        MHD_OPTION_URI_LOG_CALLBACK, &State::OnRequestLine, this,
        MHD_OPTION_NOTIFY_COMPLETED, &State::OnCompleted, this,
        MHD_OPTION_NOTIFY_CONNECTION, &State::OnConnection, this,
        MHD_OPTION_END);
    if (!daemon) throw std::runtime_error("cannot listen on " + options.host + ":" + port);
    // With port 0 the system picks one, so the real port is read back from the listening socket.
    const MHD_DaemonInfo* listening = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_LISTEN_FD);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (listening && getsockname(listening->listen_fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
      boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                    : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
  }

  std::vector<Route> routes;
  std::unordered_map<std::string, std::vector<const Route*>> exact;
  Options options;
  // Must stay below `options`, which it refers to: members are built in the order they are
  // declared.
  Watchdog watchdog;
  MHD_Daemon* daemon = nullptr;
  int boundPort = 0;
};

// Start runs once State is complete, since callbacks may arrive as soon as the daemon is up. If it
// throws, `_state` is still destroyed and the watchdog's thread joined.
Server::Server(std::vector<Route> routes, Options options)
    : _state(std::make_unique<State>(std::move(routes), std::move(options))) {
  _state->Start();
}

// The daemon stops before `_state` is destroyed, because its threads use the routes and the
// watchdog until then.
Server::~Server() {
  if (_state->daemon) MHD_stop_daemon(_state->daemon);
}

int Server::Port() const { return _state->boundPort; }

}  // namespace Tessera::Server::Http
