/*
 * Issues and checks credentials for movies. The plain text goes only to the caller; the table
 * keeps its hash, which IsValid computes again to find the row.
 */
#include "server/streams.h"

#include "server/crypto.h"
#include "server/database.h"

namespace Tessera::Server {

std::string Streams::IssueCredential(std::string_view movieId, std::int64_t now) {
  std::string credential = RandomToken(32);
  auto db = _database.Acquire();
  // Expired rows are cleared whenever a new credential is issued.
  db.Run("DELETE FROM stream_credentials WHERE expires_at < $1", now);
  db.Run("INSERT INTO stream_credentials (credential_hash, movie_id, expires_at) VALUES ($1, $2, $3)",
         Sha256Hex(credential), std::string(movieId), now + kLifetime);
  return credential;
}

bool Streams::IsValid(std::string_view credential, std::string_view movieId, std::int64_t now) {
  if (credential.empty() || credential.size() > 256) return false;
  // The expiry second itself is refused: a credential issued at 1000 expires at 22600 and last
  // works at 22599.
  return !_database.Acquire()
              .Run("SELECT 1 FROM stream_credentials WHERE credential_hash = $1 AND movie_id = $2 AND expires_at > $3",
                   Sha256Hex(credential), std::string(movieId), now)
              .Empty();
}

}  // namespace Tessera::Server
