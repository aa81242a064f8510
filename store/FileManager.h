#pragma once
// The cache directory and everything stored under it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tessera::File {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// The bytes of one image file, keyed by the exact path it was read from.
struct ImageCache {
  ImageCache(std::string key, Bytes data) : Key(std::move(key)), Data(std::move(data)) {}
  std::string Key;
  Bytes Data;
};

class Manager {
 public:
  // The whole file, read from disk on the first call for this exact path and
  // from memory afterwards; null when the file cannot be read (nothing is
  // cached then). Safe to call from worker threads.
  static Bytes ReadImageFile(const std::string& path);

 private:
  static std::mutex imageCacheMutex_;
  static std::vector<ImageCache> imageCache_;
};

}  // namespace Tessera::File
