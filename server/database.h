#pragma once
// The server's SQLite store: one file in the data directory, brought to the
// newest schema by numbered migrations (PRAGMA user_version), and a pool of
// connections so that the HTTP worker threads never share one.

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace Tessera::Server {

class Database {
 public:
  // Opens (creating when missing) the store at `file` and applies every
  // migration it has not seen yet.
  explicit Database(std::filesystem::path file);

  // A connection borrowed from the pool for as long as the lease lives.
  class Lease {
   public:
    Lease(Database& owner, std::unique_ptr<SQLite::Database> connection);
    Lease(Lease&&) = default;
    ~Lease();
    SQLite::Database& operator*() { return *_connection; }
    SQLite::Database* operator->() { return _connection.get(); }

   private:
    Database* _owner;
    std::unique_ptr<SQLite::Database> _connection;
  };
  Lease Acquire();

  static int SchemaVersion();

 private:
  std::unique_ptr<SQLite::Database> Open();
  void Migrate();

  std::filesystem::path _file;
  std::mutex _mutex;
  std::vector<std::unique_ptr<SQLite::Database>> _idle;
};

}  // namespace Tessera::Server
