/*
 * Serves whole objects from memory, reading them from disk on a miss and evicting in order of
 * insertion, not of use. Files are read outside the lock, so a slow read does not hold up hits.
 */
#include "server/object_cache.h"

#include <fstream>
#include <iterator>

namespace Tessera::Server {

std::shared_ptr<const std::string> ObjectCache::Get(const std::filesystem::path& object, std::size_t size) {
  if (size > _largest) return nullptr;
  const std::string key = object.string();
  {
    std::lock_guard lock(_mutex);
    if (auto it = _entries.find(key); it != _entries.end()) return it->second;
  }
  std::ifstream in(object, std::ios::binary);
  if (!in) return nullptr;
  auto bytes = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Only a file of exactly the stated size is cached: _bytes grows by size and shrinks by the
  // stored length, so the two must agree.
  if (bytes->size() != size) return nullptr;

  std::lock_guard lock(_mutex);
  if (auto it = _entries.find(key); it != _entries.end()) return it->second;  // another thread was quicker
  while (_bytes + size > _capacity && !_age.empty()) {
    // The key is borrowed from _age, so it leaves the queue last.
    _bytes -= _entries[_age.front()]->size();
    _entries.erase(_age.front());
    _age.pop_front();
  }
  _entries.emplace(key, bytes);
  _age.push_back(key);
  _bytes += size;
  return bytes;
}

}  // namespace Tessera::Server
