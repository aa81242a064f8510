#pragma once
// The registration rate limit: a token bucket per client address. Each
// registration takes a token; tokens come back at a steady rate up to the
// bucket's size, so a device that registers now and then is never refused
// while a client registering in a loop is slowed to the rate.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tessera::Server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // `perSecond` 0 lets everything through.
  RateLimiter(double perSecond, double burst) : _rate(perSecond), _burst(burst) {}

  // Takes a token for `address`; when none is left, nothing is taken and the
  // answer is how long until one is back (whole seconds, at least 1).
  std::optional<std::chrono::seconds> Take(const std::string& address, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  void Forget(Clock::time_point now);

  double _rate;
  double _burst;
  std::mutex _mutex;
  std::unordered_map<std::string, Bucket> _buckets;
};

// The address a request comes from: the peer's, or, when the peer is one of
// the trusted proxies, the last address in X-Forwarded-For that is not one
// of them (each proxy appends the address it was reached from, so entries
// before that are the client's own word).
std::string ClientAddress(std::string_view peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trustedProxies);

}  // namespace Tessera::Server
