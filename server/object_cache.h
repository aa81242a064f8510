#pragma once
// Stored objects kept in memory after their first read. Objects never change
// (their name is their SHA-256), so a cached copy is always current; the
// oldest entries make room when the cache is full.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Tessera::Server {

class ObjectCache {
 public:
  ObjectCache(std::size_t capacityBytes, std::size_t largestObject)
      : _capacity(capacityBytes), _largest(largestObject) {}

  // The object's bytes, or null when it is too large to cache or cannot be read.
  std::shared_ptr<const std::string> Get(const std::filesystem::path& object, std::size_t size);

 private:
  std::size_t _capacity;
  std::size_t _largest;
  std::mutex _mutex;
  std::unordered_map<std::string, std::shared_ptr<const std::string>> _entries;
  std::deque<std::string> _age;  // oldest first
  std::size_t _bytes = 0;
};

}  // namespace Tessera::Server
