#pragma once
// The desktop's online verdict: a TCP connect to the content host, repeated on
// a background thread; the last answer is kept in an atomic for IsOnline.

#include "platform/online.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace engine {

// Host and port of an http(s) address ("https://[::1]:8443/api" gives "::1", "8443").
// Nullopt when there is no host, or no port for a scheme other than http(s).
struct HostAndPort {
  std::string host;
  std::string port;
  bool operator==(const HostAndPort&) const = default;
};
std::optional<HostAndPort> HostAndPortOf(std::string_view url);

// How often the host is tried, and how long one connect may take.
struct OnlineCheckTiming {
  std::chrono::milliseconds interval{1000};
  std::chrono::milliseconds connectTimeout{500};
};

class DesktopOnlineMonitor final : public OnlineMonitor {
 public:
  explicit DesktopOnlineMonitor(OnlineCheckTiming timing = {});
  ~DesktopOnlineMonitor() override;

  bool IsOnline() const override;
  // A new address counts as online until it is checked; watching the same
  // address again keeps the verdict.
  void Watch(std::string_view contentUrl) override;
  void Force(std::optional<bool> verdict) override;

 private:
  void Run(std::stop_token stop);

  OnlineCheckTiming _timing;
  std::atomic<bool> _measured{true};
  std::atomic<int> _forced{-1};  // -1 measuring, else the forced verdict
  std::mutex _mutex;
  std::condition_variable_any _wake;
  std::optional<HostAndPort> _target;  // guarded by _mutex
  bool _targetChanged = false;         // guarded by _mutex
  std::jthread _thread;                // last: stopped and joined before the rest goes
};

}  // namespace engine
