#pragma once
// The server's store behind one small interface with two backends: SQLite
// (one file, the embedded default) and PostgreSQL (one database shared by
// several server instances). Statements are written once, in the SQL both
// understand, with $1, $2 ... as parameters. Each backend brings its schema
// to the newest version with numbered migrations of its own; both describe
// the same tables. Rules that must hold across instances (an access key is
// spent once) are held by the statements themselves, with conditional
// updates inside transactions, never by a lock in the process.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Tessera::Server {

// The store cannot be reached, or stayed busy past the wait: the work may
// succeed when tried again later (the HTTP answer is 503).
class DatabaseUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A statement failed: a constraint, a malformed statement, a full disk.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store was written by a newer server; this one must not touch it.
class SchemaTooNew : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A statement parameter.
using SqlValue = std::variant<std::int64_t, std::string>;

class SqlRow {
 public:
  explicit SqlRow(std::vector<std::optional<std::string>> columns) : _columns(std::move(columns)) {}
  bool IsNull(std::size_t column) const { return !_columns.at(column); }
  // The column as text or as a number; a NULL column throws DatabaseError.
  const std::string& Text(std::size_t column) const;
  std::int64_t Int(std::size_t column) const;

 private:
  std::vector<std::optional<std::string>> _columns;
};

struct SqlResult {
  std::vector<SqlRow> rows;
  std::int64_t changed = 0;  // rows inserted, updated or deleted

  bool Empty() const { return rows.empty(); }
  const SqlRow& First() const { return rows.at(0); }
};

// One connection, used by one thread at a time. Outside a transaction every
// statement commits on its own.
class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // Runs one statement to its end. Each connection prepares a statement text
  // once and keeps it, so the small queries of every request are not parsed
  // again.
  virtual SqlResult Run(const std::string& sql, const std::vector<SqlValue>& parameters) = 0;
  // Several statements without parameters (the migrations).
  virtual void RunScript(const std::string& script) = 0;
  // A transaction for work that writes. SQLite takes its write lock at the
  // start: a transaction that has read cannot become a writer once another
  // connection committed.
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // False once the connection broke; it is then dropped, not pooled.
  virtual bool Usable() const = 0;
};

class Database {
 public:
  virtual ~Database() = default;

  // "postgresql://…" (or "postgres://…") opens a PostgreSQL database;
  // anything else is the path of an SQLite file, created when missing.
  // Either way the schema is brought to the newest version. Throws
  // DatabaseUnavailable when the store cannot be reached and SchemaTooNew
  // when it is newer than this server.
  static std::unique_ptr<Database> Open(const std::string& address);
  static bool IsPostgresAddress(std::string_view address);

  // A connection borrowed from the pool for as long as the lease lives.
  class Lease {
   public:
    Lease(Database& owner, std::unique_ptr<SqlConnection> connection);
    Lease(Lease&&) = default;
    ~Lease();
    SqlConnection& Connection() { return *_connection; }

    template <typename... Values>
    SqlResult Run(const std::string& sql, Values&&... values) {
      return _connection->Run(sql, {SqlValue(std::forward<Values>(values))...});
    }

   private:
    Database* _owner;
    std::unique_ptr<SqlConnection> _connection;
  };
  Lease Acquire();

  // Where the store is, for log lines and messages: never with a password.
  virtual std::string Description() const = 0;
  // The schema version this server writes (the same for every backend).
  static int SchemaVersion();

 protected:
  virtual std::unique_ptr<SqlConnection> Connect() = 0;

 private:
  std::mutex _mutex;
  std::vector<std::unique_ptr<SqlConnection>> _idle;
};

// Begins a writing transaction on the lease; rolls it back unless Commit()
// was called before it goes.
class Transaction {
 public:
  explicit Transaction(Database::Lease& lease);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  SqlConnection& _connection;
  bool _open = true;
};

// A PostgreSQL address with its password replaced by "***".
std::string WithoutPassword(std::string_view address);

}  // namespace Tessera::Server
