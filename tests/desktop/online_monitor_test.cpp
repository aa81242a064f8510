#include "platform/desktop/online_monitor.h"

#include "tests/desktop/support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {
using engine::DesktopOnlineMonitor;
using engine::HostAndPortOf;
using namespace std::chrono_literals;

struct UrlCase {
  const char* url;
  std::optional<std::pair<std::string, std::string>> expected;
};

TEST(HostAndPortOf, ReadsHostAndPortOfAnAddress) {
  const UrlCase cases[] = {
      {"http://127.0.0.1:8080/api/v1", {{"127.0.0.1", "8080"}}},
      {"https://content.example/api", {{"content.example", "443"}}},
      {"http://content.example", {{"content.example", "80"}}},
      {"http://content.example?x=1", {{"content.example", "80"}}},
      {"https://[::1]:8443/x", {{"::1", "8443"}}},
      {"https://[::1]/x", {{"::1", "443"}}},
      {"http://user:secret@host:81/", {{"host", "81"}}},
      {"ftp://host/", std::nullopt},
      {"host:80", std::nullopt},
      {"http:///path", std::nullopt},
      {"https://[::1/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = HostAndPortOf(c.url);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.url;
    if (got) {
      EXPECT_EQ(got->host, c.expected->first) << c.url;
      EXPECT_EQ(got->port, c.expected->second) << c.url;
    }
  }
}

// A loopback listener that can go away and come back on the same port.
class Listener {
 public:
  Listener() {
    Open(0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
  }
  ~Listener() { Close(); }
  void Close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
  }
  void Reopen() { Open(_port); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/api?token=x"; }

 private:
  void Open(uint16_t port) {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_fd, 128) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  int _fd = -1;
  uint16_t _port = 0;
};

// The monitor works on its own thread in real time, so waiting for it is
// bounded in real time too.
bool Becomes(const DesktopOnlineMonitor& monitor, bool verdict, std::chrono::milliseconds limit = 4s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (monitor.IsOnline() == verdict) return true;
    std::this_thread::sleep_for(20ms);
  }
  return monitor.IsOnline() == verdict;
}

TEST(DesktopOnlineMonitor, FollowsTheContentHostGoingAndComing) {
  Listener host;
  desktop_test::LogCapture log;
  DesktopOnlineMonitor monitor;
  monitor.Watch(host.Url());
  // Give the first checks time to see the listener; the verdict must stay online.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(monitor.IsOnline());

  host.Close();
  EXPECT_TRUE(Becomes(monitor, false)) << "still online after the host went away";
  host.Reopen();
  EXPECT_TRUE(Becomes(monitor, true)) << "still offline after the host came back";
  host.Close();
  EXPECT_TRUE(Becomes(monitor, false));
  EXPECT_EQ(log.All().find("token=x"), std::string::npos);
}

TEST(DesktopOnlineMonitor, WatchingAnotherHostDropsTheOldVerdict) {
  Listener gone;
  gone.Close();
  Listener present;
  DesktopOnlineMonitor monitor;
  monitor.Watch(gone.Url());
  ASSERT_TRUE(Becomes(monitor, false));
  monitor.Watch(present.Url());
  EXPECT_TRUE(monitor.IsOnline()) << "a new address counts as online until it is checked";
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(monitor.IsOnline());
}

TEST(DesktopOnlineMonitor, WatchingTheSameHostAgainKeepsTheVerdict) {
  Listener gone;
  gone.Close();
  DesktopOnlineMonitor monitor;
  monitor.Watch(gone.Url());
  ASSERT_TRUE(Becomes(monitor, false));
  std::string otherPath = gone.Url();
  otherPath.replace(otherPath.find("/api"), std::string::npos, "/news");
  for (const std::string& again : {gone.Url(), otherPath}) {
    monitor.Watch(again);
    EXPECT_FALSE(monitor.IsOnline()) << again;
  }
}

TEST(DesktopOnlineMonitor, ForcedVerdictWinsUntilReleased) {
  Listener gone;
  gone.Close();
  DesktopOnlineMonitor monitor;
  monitor.Watch(gone.Url());
  ASSERT_TRUE(Becomes(monitor, false));
  monitor.Force(true);
  EXPECT_TRUE(monitor.IsOnline());
  monitor.Force(std::nullopt);
  EXPECT_FALSE(monitor.IsOnline());
  monitor.Force(false);
  monitor.Watch(Listener().Url());
  EXPECT_FALSE(monitor.IsOnline());
}

TEST(DesktopOnlineMonitor, AddressWithoutAHostIsLoggedAndNotWatched) {
  desktop_test::LogCapture log;
  DesktopOnlineMonitor monitor;
  monitor.Watch("not an address?key=secret");
  EXPECT_TRUE(monitor.IsOnline());
  EXPECT_EQ(log.Count(engine::log::Level::Warning), 1u);
  EXPECT_EQ(log.All().find("secret"), std::string::npos);
}

}  // namespace
