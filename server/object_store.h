#pragma once
// Content bytes live under the storage root as immutable objects named by
// their SHA-256; the store's file records map server paths to them. No path
// from a request is ever joined to the storage root.

#include <filesystem>
#include <string>

namespace Tessera::Server {

inline std::filesystem::path ObjectPath(const std::filesystem::path& storageRoot, const std::string& sha256) {
  return storageRoot / "objects" / sha256.substr(0, 2) / sha256;
}

}  // namespace Tessera::Server
