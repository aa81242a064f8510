/*
 * Decides whether a client may go on now or how long it must wait, and which address counts as the
 * client. No timer refills the buckets: Take works out what came back since a bucket's last use,
 * under one mutex for all addresses. Forget runs inside Take and relies on that lock.
 */
#include "server/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace Tessera::Server {
namespace {

// Past this many addresses, buckets that have filled up again are dropped:
// they hold nothing a new bucket would not.
constexpr std::size_t kMostBuckets = 100000;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::chrono::seconds> RateLimiter::Take(const std::string& address, Clock::time_point now) {
  // This also keeps a zero rate away from the division below.
  if (_rate <= 0) return std::nullopt;
  std::lock_guard lock(_mutex);
  if (_buckets.size() >= kMostBuckets) Forget(now);
  auto [it, added] = _buckets.try_emplace(address, Bucket{_burst, now});
  Bucket& bucket = it->second;
  double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  // Threads may get the lock in another order than they read the clock, so a negative elapsed time
  // counts as none.
  bucket.tokens = std::min(_burst, bucket.tokens + std::max(0.0, elapsed) * _rate);
  bucket.updated = now;
  if (bucket.tokens >= 1) {
    bucket.tokens -= 1;
    return std::nullopt;
  }
  // Rounded up so that a whole token is back by then: with 0.25 tokens and a rate of 0.5, 0.75 /
  // 0.5 = 1.5 gives 2 seconds.
  return std::chrono::seconds(std::max<long>(1, static_cast<long>(std::ceil((1 - bucket.tokens) / _rate))));
}

void RateLimiter::Forget(Clock::time_point now) {
  std::erase_if(_buckets, [&](const auto& entry) {
    double elapsed = std::chrono::duration<double>(now - entry.second.updated).count();
    return entry.second.tokens + elapsed * _rate >= _burst;
  });
  // Every address busy at once: start afresh rather than grow without bound.
  if (_buckets.size() >= kMostBuckets) _buckets.clear();
}

std::string ClientAddress(std::string_view peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
  auto trusted = [&](std::string_view address) {
    return std::find(trustedProxies.begin(), trustedProxies.end(), address) != trustedProxies.end();
  };
  if (!trusted(peer)) return std::string(peer);
  std::string_view client = peer;
  // Walks from the right. With peer A, trusted A and B, and the header "X, Y, B", it passes B and
  // stops at Y; X is never looked at. If every entry is trusted, the leftmost is the answer.
  while (!forwardedFor.empty()) {
    std::size_t comma = forwardedFor.rfind(',');
    std::string_view entry = Trimmed(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
    forwardedFor = comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
    if (entry.empty()) break;
    client = entry;
    if (!trusted(entry)) break;
  }
  return std::string(client);
}

}  // namespace Tessera::Server
