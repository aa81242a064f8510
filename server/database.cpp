#include "server/database.h"

#include <SQLiteCpp/Transaction.h>

#include <array>
#include <string>

namespace Tessera::Server {
namespace {

// Migration n (counted from 1) brings a store from user_version n-1 to n.
// Never edit a migration that has shipped; add a new one.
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

// How long a connection waits for another one's write lock before giving up.
constexpr int kBusyTimeoutMs = 5000;

}  // namespace

Database::Database(std::filesystem::path file) : _file(std::move(file)) { Migrate(); }

int Database::SchemaVersion() { return static_cast<int>(kMigrations.size()); }

Database::Connection::Connection(const std::filesystem::path& file)
    : database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
  database.setBusyTimeout(kBusyTimeoutMs);
  database.exec("PRAGMA journal_mode = WAL");
  database.exec("PRAGMA synchronous = NORMAL");
  database.exec("PRAGMA foreign_keys = ON");
}

std::unique_ptr<Database::Connection> Database::Open() { return std::make_unique<Connection>(_file); }

void Database::Migrate() {
  Lease db(*this, Open());
  // The write lock is taken before the version is read, so that two processes
  // opening one old store apply each migration once.
  SQLite::Transaction transaction(*db, SQLite::TransactionBehavior::IMMEDIATE);
  int version = db->execAndGet("PRAGMA user_version").getInt();
  if (version > SchemaVersion()) {
    throw std::runtime_error("the store " + _file.string() + " has schema version " + std::to_string(version) +
                             ", newer than this server knows (" + std::to_string(SchemaVersion()) + ")");
  }
  for (; version < SchemaVersion(); ++version) {
    db->exec(kMigrations[static_cast<std::size_t>(version)]);
  }
  db->exec("PRAGMA user_version = " + std::to_string(SchemaVersion()));
  transaction.commit();
}

Database::Lease Database::Acquire() {
  {
    std::lock_guard lock(_mutex);
    if (!_idle.empty()) {
      auto connection = std::move(_idle.back());
      _idle.pop_back();
      return Lease(*this, std::move(connection));
    }
  }
  return Lease(*this, Open());
}

Database::Lease::Lease(Database& owner, std::unique_ptr<Connection> connection)
    : _owner(&owner), _connection(std::move(connection)) {}

Database::Lease::~Lease() {
  if (!_connection) return;  // moved from
  for (auto& [sql, statement] : _connection->statements) statement->tryReset();
  std::lock_guard lock(_owner->_mutex);
  _owner->_idle.push_back(std::move(_connection));
}

SQLite::Statement& Database::Lease::Prepared(const std::string& sql) {
  auto& statement = _connection->statements[sql];
  if (!statement) {
    statement = std::make_unique<SQLite::Statement>(_connection->database, sql);
  } else {
    statement->tryReset();
    statement->clearBindings();
  }
  return *statement;
}

}  // namespace Tessera::Server
