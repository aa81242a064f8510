#pragma once
// Credentials carried by the segment addresses of an HLS playlist: each is
// valid for one movie only, for a few hours, and stored hashed.

#include <cstdint>
#include <string>
#include <string_view>

namespace Tessera::Server {

class Database;

class Streams {
 public:
  static constexpr std::int64_t kLifetime = 6 * 60 * 60;

  explicit Streams(Database& database) : _database(database) {}

  std::string IssueCredential(std::string_view movieId, std::int64_t now);
  bool IsValid(std::string_view credential, std::string_view movieId, std::int64_t now);

 private:
  Database& _database;
};

}  // namespace Tessera::Server
