// The SQLite backend: one file, WAL journal, connections that wait for a busy
// store instead of failing at once, the schema version in PRAGMA user_version.

#include "server/database_backends.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <array>
#include <unordered_map>

namespace Tessera::Server {
namespace {

// Migration n (counted from 1) brings a store from user_version n-1 to n.
// Never edit a migration that has shipped; add a new one, here and for PostgreSQL.
constexpr std::array<const char*, 1> kMigrations = {
    R"sql(
    CREATE TABLE apps (
      id          INTEGER PRIMARY KEY,
      name        TEXT NOT NULL,
      file_prefix TEXT NOT NULL
    );
    -- One content record per row, kept as the JSON object the API answers with.
    CREATE TABLE items (
      section       TEXT NOT NULL,
      id            TEXT NOT NULL,
      position      INTEGER NOT NULL,
      publish_epoch INTEGER NOT NULL,
      record        TEXT NOT NULL,
      PRIMARY KEY (section, id)
    );
    CREATE INDEX items_by_position ON items (section, position);
    -- Content files: the server path the client asks for and the stored object holding its bytes.
    CREATE TABLE files (
      id         INTEGER PRIMARY KEY,
      filepath   TEXT NOT NULL UNIQUE,
      sha256     TEXT NOT NULL,
      size       INTEGER NOT NULL,
      section    TEXT NOT NULL,
      owner_id   TEXT NOT NULL,
      role       TEXT NOT NULL,
      created_at TEXT NOT NULL,
      updated_at TEXT NOT NULL
    );
    CREATE INDEX files_by_owner ON files (section, owner_id, role);
    CREATE TABLE devices (
      id           INTEGER PRIMARY KEY,
      token_hash   TEXT NOT NULL UNIQUE,
      app_id       INTEGER NOT NULL,
      device_type  TEXT NOT NULL,
      device_token TEXT NOT NULL,
      app_version  TEXT NOT NULL,
      transfer_id  TEXT NOT NULL UNIQUE,
      badge        INTEGER NOT NULL DEFAULT 0,
      created_at   INTEGER NOT NULL,
      updated_at   INTEGER NOT NULL
    );
    CREATE TABLE access_keys (
      key_hash   TEXT PRIMARY KEY,
      ticket_id  INTEGER NOT NULL,
      device_id  INTEGER NOT NULL REFERENCES devices (id),
      expires_at INTEGER NOT NULL,
      used_at    INTEGER
    );
    -- The credential of an opened application form (the access key is spent on opening).
    CREATE TABLE application_forms (
      form_hash    TEXT PRIMARY KEY,
      ticket_id    INTEGER NOT NULL,
      device_id    INTEGER NOT NULL REFERENCES devices (id),
      expires_at   INTEGER NOT NULL,
      submitted_at INTEGER
    );
    CREATE TABLE ticket_applications (
      id         INTEGER PRIMARY KEY,
      ticket_id  INTEGER NOT NULL,
      device_id  INTEGER NOT NULL REFERENCES devices (id),
      name       TEXT NOT NULL,
      email      TEXT NOT NULL,
      seats      INTEGER NOT NULL,
      created_at INTEGER NOT NULL
    );
    CREATE TABLE inquiries (
      id         INTEGER PRIMARY KEY,
      device_id  INTEGER NOT NULL REFERENCES devices (id),
      app_id     INTEGER NOT NULL,
      sender     TEXT NOT NULL,
      name       TEXT NOT NULL,
      subject    TEXT NOT NULL,
      message    TEXT NOT NULL,
      created_at INTEGER NOT NULL
    );
    CREATE TABLE stream_credentials (
      credential_hash TEXT PRIMARY KEY,
      movie_id        TEXT NOT NULL,
      expires_at      INTEGER NOT NULL
    );
    CREATE TABLE maintenances (
      app_id   INTEGER PRIMARY KEY,
      state    INTEGER NOT NULL,
      begin_at INTEGER NOT NULL,
      end_at   INTEGER NOT NULL
    );
    )sql",
};
static_assert(kMigrations.size() == kSchemaVersion);

// How long a connection waits for another one's write lock before giving up.
constexpr int kBusyTimeoutMs = 5000;

// Busy past the wait, or the file cannot be opened: worth trying again later.
[[noreturn]] void Rethrow(const SQLite::Exception& e) {
  int code = e.getErrorCode() & 0xff;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_CANTOPEN) throw DatabaseUnavailable(e.what());
  throw DatabaseError(e.what());
}

class SqliteConnection : public SqlConnection {
 public:
  explicit SqliteConnection(const std::filesystem::path& file) try
      : _database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
    _database.setBusyTimeout(kBusyTimeoutMs);
    _database.exec("PRAGMA journal_mode = WAL");
    _database.exec("PRAGMA synchronous = NORMAL");
    _database.exec("PRAGMA foreign_keys = ON");
  } catch (const SQLite::Exception& e) {
    Rethrow(e);
  }

  SqlResult Run(const std::string& sql, const std::vector<SqlValue>& parameters) override {
    try {
      SQLite::Statement& statement = Prepared(sql);
      for (std::size_t i = 0; i < parameters.size(); ++i) {
        const char* name = ParameterName(i);
        std::visit([&](const auto& value) { statement.bind(name, value); }, parameters[i]);
      }
      SqlResult result;
      while (statement.executeStep()) {
        std::vector<std::optional<std::string>> columns;
        for (int c = 0; c < statement.getColumnCount(); ++c) {
          SQLite::Column column = statement.getColumn(c);
          columns.push_back(column.isNull() ? std::nullopt : std::optional(column.getString()));
        }
        result.rows.emplace_back(std::move(columns));
      }
      result.changed = _database.getChanges();
      // Reset at once, so that an idle connection holds no read snapshot.
      statement.reset();
      return result;
    } catch (const SQLite::Exception& e) {
      ResetAll();
      Rethrow(e);
    }
  }

  void RunScript(const std::string& script) override { Guarded([&] { _database.exec(script); }); }
  void Begin() override { Guarded([&] { _database.exec("BEGIN IMMEDIATE"); }); }
  void Commit() override { Guarded([&] { _database.exec("COMMIT"); }); }
  void Rollback() override { Guarded([&] { _database.exec("ROLLBACK"); }); }
  bool Usable() const override { return true; }

 private:
  template <typename Work>
  void Guarded(const Work& work) {
    try {
      work();
    } catch (const SQLite::Exception& e) {
      Rethrow(e);
    }
  }

  SQLite::Statement& Prepared(const std::string& sql) {
    auto& statement = _statements[sql];
    if (!statement) {
      statement = std::make_unique<SQLite::Statement>(_database, sql);
    } else {
      statement->clearBindings();
    }
    return *statement;
  }

  // Parameters are named "$1", "$2" ... in the statement text.
  const char* ParameterName(std::size_t index) {
    while (_names.size() <= index) _names.push_back("$" + std::to_string(_names.size() + 1));
    return _names[index].c_str();
  }

  void ResetAll() {
    for (auto& [sql, statement] : _statements) statement->tryReset();
  }

  SQLite::Database _database;
  // Declared after the database: statements are finalised before it closes.
  std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> _statements;
  std::vector<std::string> _names;
};

class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(std::filesystem::path file) : _file(std::move(file)) { Migrate(); }

  std::string Description() const override { return "SQLite store " + _file.string(); }

 protected:
  std::unique_ptr<SqlConnection> Connect() override { return std::make_unique<SqliteConnection>(_file); }

 private:
  void Migrate() {
    auto db = Acquire();
    // A store at this version needs nothing, not even the write lock that a
    // running import may hold for a while.
    if (CheckedVersion(db) == kSchemaVersion) return;
    // The write lock is taken before the version is read again, so that two
    // processes opening one old store apply each migration once.
    Transaction transaction(db);
    int version = CheckedVersion(db);
    for (; version < kSchemaVersion; ++version) db.Connection().RunScript(kMigrations[static_cast<std::size_t>(version)]);
    db.Connection().RunScript("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    transaction.Commit();
  }

  int CheckedVersion(Lease& db) {
    int version = static_cast<int>(db.Run("PRAGMA user_version").First().Int(0));
    if (version > kSchemaVersion) {
      throw SchemaTooNew(Description() + " has schema version " + std::to_string(version) +
                         ", newer than this server knows (" + std::to_string(kSchemaVersion) + ")");
    }
    return version;
  }

  std::filesystem::path _file;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::filesystem::path& file) { return std::make_unique<SqliteDatabase>(file); }

}  // namespace Tessera::Server
