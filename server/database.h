#pragma once
// The server's SQLite store: one file in the data directory, brought to the
// newest schema by numbered migrations (PRAGMA user_version), and a pool of
// connections so that the HTTP worker threads never share one.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tessera::Server {

class Database {
  struct Connection;

 public:
  // Opens (creating when missing) the store at `file` and applies every
  // migration it has not seen yet.
  explicit Database(std::filesystem::path file);

  // A connection borrowed from the pool for as long as the lease lives. Every
  // connection waits for a busy store instead of failing at once. Work that
  // reads and then writes opens its transaction with
  // SQLite::TransactionBehavior::IMMEDIATE: a deferred transaction that has read
  // cannot become a writer once another connection committed, and SQLite then
  // answers SQLITE_BUSY without waiting.
  class Lease {
   public:
    Lease(Database& owner, std::unique_ptr<Connection> connection);
    Lease(Lease&&) = default;
    ~Lease();
    SQLite::Database& operator*() { return _connection->database; }
    SQLite::Database* operator->() { return &_connection->database; }

    // The statement for `sql`, prepared the first time this connection runs
    // it and kept with the connection, handed out reset and without bindings.
    // Parsing costs more than running the small queries of every request. The
    // statement is reset again when the lease ends, so that an idle connection
    // holds no read snapshot; asking for the same text again resets it too.
    SQLite::Statement& Prepared(const std::string& sql);

   private:
    Database* _owner;
    std::unique_ptr<Connection> _connection;
  };
  Lease Acquire();

  static int SchemaVersion();

 private:
  struct Connection {
    explicit Connection(const std::filesystem::path& file);
    SQLite::Database database;
    // Declared after the database: statements are finalised before it closes.
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements;
  };

  std::unique_ptr<Connection> Open();
  void Migrate();

  std::filesystem::path _file;
  std::mutex _mutex;
  std::vector<std::unique_ptr<Connection>> _idle;
};

}  // namespace Tessera::Server
