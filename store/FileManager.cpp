#include "store/FileManager.h"

#include <fstream>
#include <iterator>

namespace Tessera::File {

std::mutex Manager::imageCacheMutex_;
std::vector<ImageCache> Manager::imageCache_;

Bytes Manager::ReadImageFile(const std::string& path) {
  {
    std::lock_guard lock(imageCacheMutex_);
    for (auto& entry : imageCache_)
      if (entry.Key == path) return entry.Data;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto bytes = std::make_shared<std::vector<uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                      std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  std::lock_guard lock(imageCacheMutex_);
  imageCache_.emplace_back(path, bytes);
  return bytes;
}

}  // namespace Tessera::File
