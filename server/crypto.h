#pragma once
// Random credentials and digests for the server. Credentials (device tokens,
// ticket keys, stream credentials) are handed out once and only their SHA-256
// digest is stored.

#include <cstddef>
#include <string>
#include <string_view>

namespace Tessera::Server {

// `bytes` bytes from the OpenSSL CSPRNG, as unpadded base64url text.
std::string RandomToken(std::size_t bytes = 32);

// Lower-case hexadecimal SHA-256 of `data`.
std::string Sha256Hex(std::string_view data);

// Incremental SHA-256 for hashing files while they are copied.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, std::size_t size);
  std::string FinishHex();

 private:
  struct Context;
  Context* _context;
};

}  // namespace Tessera::Server
