// The server under ordinary abuse, over raw sockets against the built binary:
// many idle and slow connections, huge bodies, huge heads, pipelined
// requests, registrations in a loop. Each case once took the old server down
// or let a client hold its memory or threads.

#include "fuzz/server/raw_http.h"
#include "server/testing/reference_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

using Json = nlohmann::json;
using Tessera::Testing::ReferenceServer;
using Tessera::Testing::ReferenceServerOptions;
using namespace Tessera::Server::Fuzz;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kFixture = std::filesystem::path(TESSERA_SOURCE_DIR) / "tests/server/fixture";

// A plain TCP connection to the server.
class Connection {
 public:
  // SOCK_CLOEXEC keeps the descriptor out of programs this process starts later. A child that
  // inherited it would hold the connection open after the destructor closed it here.
  explicit Connection(int port) : _fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (_fd < 0 || connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect to the server");
    }
  }
  ~Connection() { close(_fd); }
  // Each object owns its descriptor, and a copy would close the same number twice, perhaps after
  // it had been reused for another connection.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // False once the server closed or reset the connection.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      // The kernel may take only part of the bytes, so the loop goes on with the rest.
      // MSG_NOSIGNAL makes a send to a closed connection return an error; without it SIGPIPE would
      // end the whole test process.
      ssize_t sent = send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // What arrives until `count` whole answers are in, the server closes, or the time is up.
  ParsedAnswers Answers(std::size_t count, std::chrono::milliseconds wait = 10s) {
    auto end = Clock::now() + wait;
    ParsedAnswers parsed;
    while (Clock::now() < end) {
      // Parsing starts over from the first byte received on this connection, so `count` includes
      // answers that an earlier call already returned.
      parsed = ParseAnswers(_received, [](std::size_t) { return false; });
      if (parsed.answers.size() >= count) break;
      if (!Read(end)) break;
    }
    // Parsed once more because the last Read may have added bytes just as the time ran out, and
    // the loop then ends before looking at them.
    return ParseAnswers(_received, [](std::size_t) { return false; });
  }

  // Whether the server ends the connection (end of stream or reset) before the time is up.
  bool ClosedBy(Clock::time_point end) {
    // Read also returns false when the time runs out, so the result comes from `_closed`, not from
    // the loop ending. Bytes drained here stay in `_received` for a later Answers.
    while (Read(end)) {
    }
    return _closed;
  }

  // Whether the server has ended the connection already, without waiting.
  bool ClosedNow() { return ClosedBy(Clock::now()); }

 private:
  // Does at most one poll and one recv. True means bytes were added; false means either that
  // nothing came in time or that the connection ended, and only the second sets `_closed`.
  bool Read(Clock::time_point end) {
    if (_closed) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd watch{_fd, POLLIN, 0};
    // A deadline already past is raised to 0, which makes poll look once without waiting;
    // ClosedNow depends on this. A negative timeout would make poll wait forever.
    if (poll(&watch, 1, static_cast<int>(std::max<long>(0, left))) <= 0) return false;
    char buffer[64 * 1024];
    ssize_t got = recv(_fd, buffer, sizeof buffer, 0);
    // Zero is an orderly end of stream and a negative result an error such as a reset; both count
    // as closed.
    if (got <= 0) {
      _closed = true;
      return false;
    }
    _received.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  int _fd;
  std::string _received;
  bool _closed = false;
};

// A line of /proc/PID/status, in kB.
long StatusKilobytes(int pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The colon keeps a key from matching a longer one that starts the same way. For "VmRSS" the
    // text after position 6 is blanks, the number and " kB"; stol skips the blanks and stops after
    // the digits.
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// Registers a device and returns its token, or an empty string when there was no answer or the
// status was not 200.
std::string Register(int port) {
  httplib::Client client("127.0.0.1", port);
  auto res = client.Post("/api/v1/users/device_identifier",
                         httplib::Params{{"device_type", "other"}, {"device_token", ""}, {"fernet_token", ""},
                                         {"app_id", "1"}, {"app_version", "2.0.4"}});
  if (!res || res->status != 200) return "";
  return Json::parse(res->body)["fernet_token"];
}

TEST(Abuse, IdleAndSlowConnectionsNeitherStarveTheMonitorNorOutliveTheHeadDeadline) {
  constexpr int kIdle = 1000, kSlow = 40;
  // 1000 + 40 sockets plus 256 spare makes 1296 descriptors. This comes before the server starts
  // because a child process inherits the limits its parent has at that moment.
  ASSERT_GE(Tessera::Testing::RaiseDescriptorLimit(kIdle + kSlow + 256), kIdle + kSlow + 256u)
      << "the descriptor limit of this machine is too low for the test";
  ReferenceServer server(ReferenceServerOptions{.content = kFixture, .arguments = {"--head-timeout", "5000"}});

  std::vector<std::unique_ptr<Connection>> idle, slow;
  for (int i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<Connection>(server.Port()));
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<Connection>(server.Port()));
    // The head stops inside a header value with no blank line after it, so every byte sent later
    // only makes that value longer.
    ASSERT_TRUE(slow.back()->Send("GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
  }
  // The slow clients trickle one byte of their head each in turn, never ending it.
  std::atomic<bool> trickling = true;
  std::jthread trickle([&] {
    for (int round = 0; trickling; ++round) {
      // One byte every 10 ms over 40 connections gives each a byte about every 400 ms. A timeout
      // on silence alone would never fire; only a deadline for the whole head closes these. Send
      // uses just `_fd`, so it shares no changing member with the ClosedBy calls on the main
      // thread, and its false result after a close is ignored.
      slow[static_cast<std::size_t>(round % kSlow)]->Send("a");
      std::this_thread::sleep_for(10ms);
    }
  });

  httplib::Client probe("127.0.0.1", server.Port());
  // The short timeouts turn a server starved by the held connections into a failed probe instead
  // of a long wait.
  probe.set_connection_timeout(2);
  probe.set_read_timeout(2);
  for (int i = 0; i < 20; ++i) {
    auto res = probe.Get("/status");
    ASSERT_TRUE(res) << "probe " << i << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
  }
  int openAfterProbes = 0;
  // Shows that the probes were not answered by dropping idle clients to make room. The count means
  // something only while the five-second head timeout has not yet run out.
  for (auto& connection : idle) openAfterProbes += connection->ClosedNow() ? 0 : 1;
  EXPECT_EQ(openAfterProbes, kIdle) << "the idle connections were held while the probes were answered";

  // Not one byte of a head for five seconds, or a head never ended: closed.
  auto end = Clock::now() + 15s;
  // All 1040 connections share the one deadline, so the wait is 15 seconds in total, not for each.
  // Trickling stops only after the count, so the slow ones must be closed while they are still
  // sending.
  int closedIdle = 0, closedSlow = 0;
  for (auto& connection : idle) closedIdle += connection->ClosedBy(end) ? 1 : 0;
  for (auto& connection : slow) closedSlow += connection->ClosedBy(end) ? 1 : 0;
  trickling = false;
  EXPECT_EQ(closedIdle, kIdle);
  EXPECT_EQ(closedSlow, kSlow);
  EXPECT_EQ(probe.Get("/status")->status, 200);
}

// A body past its route's limit is read and dropped as it arrives: the
// server's memory stays where it was, and the answer is 413 before any
// token or form is looked at.
TEST(Abuse, HugeBodiesToEveryFormRouteAreDroppedAsTheyArrive) {
  ReferenceServer server(ReferenceServerOptions{.content = kFixture});
  std::string token = Register(server.Port());
  ASSERT_FALSE(token.empty());
  const int pid = server.ProcessId();
  // Measured after the registration, so memory the server took for its first request is already in
  // the baseline.
  const long before = StatusKilobytes(pid, "VmRSS");
  ASSERT_GT(before, 0);
  // The peak counts from here.
  std::ofstream(("/proc/" + std::to_string(pid) + "/clear_refs").c_str()) << "5";

  constexpr std::size_t kChunk = 1 << 20, kChunks = 200;
  // Chunk sizes are in hexadecimal: 100000 is 1,048,576, the same as kChunk. 200 of them make a
  // body of 200 MiB.
  const std::string chunk = "100000\r\n" + std::string(kChunk, 'x') + "\r\n";
  struct Case {
    const char* path;
    bool withToken;
  };
  // The two routes tried both with and without a token must give the same 413, which shows that
  // the size is judged before the token.
  for (const Case& c : {Case{"/api/v1/users/device_identifier", false}, Case{"/api/v1/tickets/access_key", false},
                        Case{"/api/v1/tickets/access_key", true}, Case{"/api/v1/inquiry/send", false},
                        Case{"/api/v1/inquiry/send", true}, Case{"/api/v1/web/ticket", false}}) {
    SCOPED_TRACE(std::string(c.path) + (c.withToken ? " with a token" : " without a token"));
    Connection connection(server.Port());
    std::string head = std::string("POST ") + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                       "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n" +
                       (c.withToken ? "Authorization: Bearer " + token + "\r\n" : "") + "\r\n";
    ASSERT_TRUE(connection.Send(head));
    // Each send must succeed, so the server has to keep reading to the end of the body; closing
    // early would fail here.
    for (std::size_t i = 0; i < kChunks; ++i) ASSERT_TRUE(connection.Send(chunk)) << "cut off after " << i << " MB";
    ASSERT_TRUE(connection.Send("0\r\n\r\n"));
    ParsedAnswers parsed = connection.Answers(1);
    ASSERT_EQ(parsed.answers.size(), 1u) << parsed.error;
    EXPECT_EQ(parsed.answers[0].status, 413);
    EXPECT_TRUE(Json::parse(parsed.answers[0].body).contains("error"));
  }
  // A declared length past the limit is the same, and a client that waits
  // for "100 Continue" before sending it is refused at once.
  {
    Connection connection(server.Port());
    ASSERT_TRUE(connection.Send("POST /api/v1/inquiry/send HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 209715200\r\n\r\n"));
    // Skips the 8 characters of "100000\r\n" and leaves out the closing line break, so only body
    // bytes are sent: 200 times 1,048,576 is the declared 209,715,200.
    for (std::size_t i = 0; i < kChunks; ++i) ASSERT_TRUE(connection.Send(std::string_view(chunk).substr(8, kChunk)));
    ParsedAnswers parsed = connection.Answers(1);
    ASSERT_EQ(parsed.answers.size(), 1u);
    EXPECT_EQ(parsed.answers[0].status, 413);
  }
  {
    Connection connection(server.Port());
    ASSERT_TRUE(connection.Send("POST /api/v1/inquiry/send HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 209715200\r\n"
                                "Expect: 100-continue\r\n\r\n"));
    // No body byte has been sent, so the first answer must be the final 413 and not a 100.
    ParsedAnswers parsed = connection.Answers(1, 5s);
    ASSERT_EQ(parsed.answers.size(), 1u);
    EXPECT_EQ(parsed.answers[0].status, 413);
    EXPECT_TRUE(connection.ClosedBy(Clock::now() + 5s));
  }
  const long peak = StatusKilobytes(pid, "VmHWM");
  // The allowed growth is 10 MiB, while each body sent was 200 MiB, so holding even one of them in
  // memory would go past it.
  EXPECT_LT(peak - before, 10 * 1024) << "peak " << peak << " kB, before " << before << " kB";
  EXPECT_EQ(httplib::Client("127.0.0.1", server.Port()).Get("/status")->status, 200);
}

TEST(Abuse, HeadsWithTooManyOrTooLongLinesGet431) {
  ReferenceServer server(ReferenceServerOptions{.content = kFixture});
  struct Case {
    const char* what;
    std::string headers;
  };
  std::string tenThousand, hundredAndOne;
  for (int i = 0; i < 10000; ++i) tenThousand += "X-Line-" + std::to_string(i) + ": x\r\n";
  // These lines come to about 900 bytes in all, so only their number can be the reason for
  // refusal. The single 64 KB header below tests length alone.
  for (int i = 0; i < 101; ++i) hundredAndOne += "X-" + std::to_string(i) + ": y\r\n";
  for (const Case& c : {Case{"10,000 header lines", tenThousand}, Case{"101 short header lines", hundredAndOne},
                        Case{"one 64 KB header", "X-Long: " + std::string(64 * 1024, 'z') + "\r\n"}}) {
    SCOPED_TRACE(c.what);
    Connection connection(server.Port());
    // The result of Send is not checked, because the server may refuse and close before it has
    // taken the whole head; the answer decides.
    connection.Send("GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers + "\r\n");
    ParsedAnswers parsed = connection.Answers(1);
    ASSERT_EQ(parsed.answers.size(), 1u) << parsed.error;
    EXPECT_EQ(parsed.answers[0].status, 431);
  }
  // Within the limits, a head with many lines is fine.
  Connection connection(server.Port());
  std::string ninety;
  // With the Host line this makes 91 header lines, against 102 in the refused case above.
  for (int i = 0; i < 90; ++i) ninety += "X-" + std::to_string(i) + ": y\r\n";
  connection.Send("GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n" + ninety + "\r\n");
  ParsedAnswers parsed = connection.Answers(1);
  ASSERT_EQ(parsed.answers.size(), 1u);
  EXPECT_EQ(parsed.answers[0].status, 200);
}

TEST(Abuse, PipelinedRequestsAreEachAnsweredInOrder) {
  ReferenceServer server(ReferenceServerOptions{.content = kFixture});
  std::string token = Register(server.Port());
  const std::string bearer = "Authorization: Bearer " + token + "\r\n";
  const std::string form = "app_id=1&from=pipe%40example.com&name=n&subject=s&str=m";
  Connection connection(server.Port());
  // All five requests go out in one Send, so later ones can already be waiting while the first is
  // handled. Content-Length must match the form exactly, or the next request would be read from
  // the wrong byte.
  ASSERT_TRUE(connection.Send(
      "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /api/v1/news HTTP/1.1\r\nHost: 127.0.0.1\r\n" + bearer + "\r\n"
      "POST /api/v1/inquiry/send HTTP/1.1\r\nHost: 127.0.0.1\r\n" + bearer +
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size()) + "\r\n\r\n" +
      form +
      "GET /api/v1/apps/download HTTP/1.1\r\nHost: 127.0.0.1\r\n" + bearer + "Filepath: fx/news/9/index.md\r\n\r\n"
      "GET /api/v1/news HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ParsedAnswers parsed = connection.Answers(5);
  ASSERT_EQ(parsed.answers.size(), 5u) << parsed.error;
  EXPECT_EQ(parsed.answers[0].status, 200);
  EXPECT_TRUE(Json::parse(parsed.answers[0].body).contains("maintenances"));
  EXPECT_EQ(parsed.answers[1].status, 200);
  EXPECT_TRUE(Json::parse(parsed.answers[1].body).is_array());
  EXPECT_EQ(parsed.answers[2].status, 200);
  EXPECT_EQ(parsed.answers[2].body, R"({"result":true})");
  // The last two answers show that an error does not end the pipeline, and that a token counts
  // only for the request carrying it: the news route gave 200 above and gives 401 here without
  // one.
  EXPECT_EQ(parsed.answers[3].status, 404);
  EXPECT_EQ(parsed.answers[4].status, 401);
}

// Registrations are limited per client address; behind a trusted proxy the
// address is the one it forwards, from anyone else a forwarded address is
// not believed.
TEST(Abuse, RegistrationsPastTheRateGet429WithRetryAfter) {
  // The burst lets three registrations through, and the rate is too low to earn another during the
  // test, so the fourth is refused.
  const std::vector<std::string> limited = {"--register-rate", "0.01", "--register-burst", "3"};
  // Every call opens a new connection, so the limit has to follow the address and not the
  // connection. The whole result is returned so that the refusal's headers and body can be
  // checked.
  auto registration = [](int port, const std::string& forwardedFor) {
    httplib::Client client("127.0.0.1", port);
    httplib::Headers headers;
    if (!forwardedFor.empty()) headers.emplace("X-Forwarded-For", forwardedFor);
    return client.Post("/api/v1/users/device_identifier", headers,
                       httplib::Params{{"device_type", "other"}, {"device_token", ""}, {"fernet_token", ""},
                                       {"app_id", "1"}, {"app_version", "2.0.4"}});
  };
  {
    ReferenceServer direct(ReferenceServerOptions{.content = kFixture, .arguments = limited});
    for (const char* forwarded : {"198.51.100.1", "198.51.100.2", "198.51.100.3"}) {
      EXPECT_EQ(registration(direct.Port(), forwarded)->status, 200) << forwarded;
    }
    auto refused = registration(direct.Port(), "198.51.100.4");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429) << "a forwarded address from an untrusted peer is not believed";
    // stoi throws on an empty string, so a missing Retry-After header fails the test as well.
    EXPECT_GE(std::stoi(refused->get_header_value("Retry-After")), 1);
    EXPECT_TRUE(Json::parse(refused->body).contains("error"));
  }
  std::vector<std::string> proxied = limited;
  proxied.insert(proxied.end(), {"--trusted-proxy", "127.0.0.1"});
  ReferenceServer behindProxy(ReferenceServerOptions{.content = kFixture, .arguments = proxied});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(registration(behindProxy.Port(), "198.51.100.1")->status, 200) << i;
  EXPECT_EQ(registration(behindProxy.Port(), "198.51.100.1")->status, 429);
  EXPECT_EQ(registration(behindProxy.Port(), "6.6.6.6, 198.51.100.1")->status, 429) << "the client's own entry is left";
  EXPECT_EQ(registration(behindProxy.Port(), "198.51.100.2")->status, 200) << "another client has its own bucket";
}

}  // namespace
