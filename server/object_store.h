#pragma once
// Content bytes live in the object folder as immutable objects named by
// their SHA-256 (under a folder of the first two hex digits); the store's
// file records map server paths to them. Objects are written beside and
// renamed into place, so several server instances can share one folder
// while an import adds to it. No path from a request is ever joined to it.

#include <filesystem>
#include <string>

namespace Tessera::Server {

inline std::filesystem::path ObjectPath(const std::filesystem::path& objectsRoot, const std::string& sha256) {
  return objectsRoot / sha256.substr(0, 2) / sha256;
}

}  // namespace Tessera::Server
