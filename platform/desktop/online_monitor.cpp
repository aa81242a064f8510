/*
 * Decides whether the content host can be reached by opening TCP connections to it from a
 * background thread. Watch sets the target under the mutex and wakes the thread; Run copies the
 * target, tries it without the lock and publishes the answer in an atomic. IsOnline reads only
 * atomics, so it never waits for the network, and a forced verdict hides the measured one without
 * stopping the measuring.
 */
#include "platform/desktop/online_monitor.h"

#include "platform/log.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace engine {
namespace {

bool ConnectsWithin(const addrinfo& address, std::chrono::milliseconds timeout) {
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return false;
  // A non-blocking connect usually reports EINPROGRESS and finishes later; it can also succeed at
  // once.
  bool connected = ::connect(fd, address.ai_addr, address.ai_addrlen) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd waiting{fd, POLLOUT, 0};
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) == 1) {
      int error = 0;
      socklen_t length = sizeof error;
      // Writable only means that the attempt has ended. SO_ERROR tells how: 0 is connected, while
      // a refused connection leaves its error here.
      connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
  }
  ::close(fd);
  return connected;
}

bool Reachable(const HostAndPort& target, std::chrono::milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found) != 0) return false;
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
  // The timeout applies to each address, not to their sum: three silent addresses at 500 ms take
  // about 1.5 s.
  for (const addrinfo* address = found; address; address = address->ai_next) {
    if (ConnectsWithin(*address, timeout)) return true;
  }
  return false;
}

}  // namespace

std::optional<HostAndPort> HostAndPortOf(std::string_view url) {
  auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  std::string_view scheme = url.substr(0, schemeEnd);
  std::string_view rest = url.substr(schemeEnd + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User information is cut off first, as its own colon could be mistaken for the port's:
  // "me:pw@localhost:8080" leaves "localhost:8080".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  HostAndPort result;
  std::string_view portText;
  // An IPv6 host has colons of its own, so the brackets mark its end. In "[::1]:8443" close is 4,
  // the host is the 3 characters from 1, and the port starts at 6.
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    result.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') portText = authority.substr(close + 2);
  } else {
    auto colon = authority.rfind(':');
    result.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  if (result.host.empty()) return std::nullopt;
  if (!portText.empty())
    result.port = portText;
  else if (scheme == "https")
    result.port = "443";
  else if (scheme == "http")
    result.port = "80";
  else
    return std::nullopt;
  return result;
}

DesktopOnlineMonitor::DesktopOnlineMonitor(OnlineCheckTiming timing) : _timing(timing) {
  // Started in the body, when all members that Run uses have been built.
  _thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

DesktopOnlineMonitor::~DesktopOnlineMonitor() = default;

bool DesktopOnlineMonitor::IsOnline() const {
  int forced = _forced.load();
  return forced >= 0 ? forced == 1 : _measured.load();
}

void DesktopOnlineMonitor::Watch(std::string_view contentUrl) {
  auto target = HostAndPortOf(contentUrl);
  if (!target) log::Warning("Online: cannot tell the host of {}; not watching", log::WithoutQuery(contentUrl));
  {
    std::lock_guard lock(_mutex);
    // Returning here keeps the verdict and spares the thread a wake-up. An address without a
    // usable host clears the target, which ends the checks and leaves the verdict at online.
    if (target == _target) return;
    _target = std::move(target);
    _targetChanged = true;
    _measured = true;
  }
  _wake.notify_all();
}

void DesktopOnlineMonitor::Force(std::optional<bool> verdict) { _forced = verdict ? int(*verdict) : -1; }

void DesktopOnlineMonitor::Run(std::stop_token stop) {
  std::unique_lock lock(_mutex);
  while (!stop.stop_requested()) {
    // Cleared under the same lock that copies the target, so a true value after the check means
    // Watch came in between.
    _targetChanged = false;
    if (auto target = _target) {
      // The lock is released for the slow part so that Watch does not block on the network.
      lock.unlock();
      bool reachable = Reachable(*target, _timing.connectTimeout);
      lock.lock();
      // A verdict about an address that was replaced meanwhile is dropped.
      if (!_targetChanged && _measured.exchange(reachable) != reachable)
        log::Info("Online: {}:{} is {}", target->host, target->port, reachable ? "reachable" : "not reachable");
    }
    // Ends at the interval, on a stop request or on a new target. A target set during the check
    // makes the predicate true already, so it is tried without delay.
    _wake.wait_for(lock, stop, _timing.interval, [this] { return _targetChanged; });
  }
}

}  // namespace engine
