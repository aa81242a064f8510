#include "server/streams.h"

#include "server/crypto.h"
#include "server/database.h"

#include <SQLiteCpp/Statement.h>

namespace Tessera::Server {

std::string Streams::IssueCredential(std::string_view movieId, std::int64_t now) {
  std::string credential = RandomToken(32);
  auto db = _database.Acquire();
  SQLite::Statement purge(*db, "DELETE FROM stream_credentials WHERE expires_at < ?");
  purge.bind(1, now);
  purge.exec();
  SQLite::Statement insert(*db,
                           "INSERT INTO stream_credentials (credential_hash, movie_id, expires_at) VALUES (?, ?, ?)");
  insert.bind(1, Sha256Hex(credential));
  insert.bind(2, std::string(movieId));
  insert.bind(3, now + kLifetime);
  insert.exec();
  return credential;
}

bool Streams::IsValid(std::string_view credential, std::string_view movieId, std::int64_t now) {
  if (credential.empty() || credential.size() > 256) return false;
  auto db = _database.Acquire();
  SQLite::Statement find(*db,
                         "SELECT 1 FROM stream_credentials WHERE credential_hash = ? AND movie_id = ? "
                         "AND expires_at > ?");
  find.bind(1, Sha256Hex(credential));
  find.bind(2, std::string(movieId));
  find.bind(3, now);
  return find.executeStep();
}

}  // namespace Tessera::Server
