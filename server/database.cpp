#include "server/database.h"

#include "server/database_backends.h"

#include <charconv>

namespace Tessera::Server {

const std::string& SqlRow::Text(std::size_t column) const {
  const auto& value = _columns.at(column);
  if (!value) throw DatabaseError("column " + std::to_string(column) + " is NULL");
  return *value;
}

std::int64_t SqlRow::Int(std::size_t column) const {
  const std::string& text = Text(column);
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw DatabaseError("column " + std::to_string(column) + " is not a number: " + text);
  }
  return number;
}

bool Database::IsPostgresAddress(std::string_view address) {
  return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

std::unique_ptr<Database> Database::Open(const std::string& address) {
  try {
    if (IsPostgresAddress(address)) return OpenPostgres(address);
    return OpenSqlite(address);
  } catch (const DatabaseUnavailable& e) {
    throw DatabaseUnavailable(WithoutPassword(address) + ": " + e.what());
  }
}

int Database::SchemaVersion() { return kSchemaVersion; }

Database::Lease Database::Acquire() {
  {
    std::lock_guard lock(_mutex);
    if (!_idle.empty()) {
      auto connection = std::move(_idle.back());
      _idle.pop_back();
      return Lease(*this, std::move(connection));
    }
  }
  return Lease(*this, Connect());
}

Database::Lease::Lease(Database& owner, std::unique_ptr<SqlConnection> connection)
    : _owner(&owner), _connection(std::move(connection)) {}

Database::Lease::~Lease() {
  if (!_connection || !_connection->Usable()) return;  // moved from, or broken
  std::lock_guard lock(_owner->_mutex);
  _owner->_idle.push_back(std::move(_connection));
}

Transaction::Transaction(Database::Lease& lease) : _connection(lease.Connection()) { _connection.Begin(); }

Transaction::~Transaction() {
  if (!_open) return;
  try {
    _connection.Rollback();
  } catch (const std::exception&) {
    // A broken connection rolls back on the server's side; it is not pooled again.
  }
}

void Transaction::Commit() {
  _open = false;
  _connection.Commit();
}

std::string WithoutPassword(std::string_view address) {
  std::string text(address);
  // scheme://user:password@host/...: the password runs from the first ':'
  // after "//" to the last '@' before the path.
  std::size_t start = text.find("://");
  if (start != std::string::npos) {
    start += 3;
    std::size_t end = std::min(text.find_first_of("/?", start), text.size());
    std::size_t at = text.rfind('@', end);
    std::size_t colon = at == std::string::npos || at < start ? std::string::npos : text.find(':', start);
    if (colon != std::string::npos && colon < at) text.replace(colon + 1, at - colon - 1, "***");
  }
  // ...?password=...&...
  for (std::size_t key = text.find("password="); key != std::string::npos; key = text.find("password=", key + 1)) {
    if (key == 0 || (text[key - 1] != '?' && text[key - 1] != '&')) continue;
    std::size_t value = key + 9;
    text.replace(value, std::min(text.find('&', value), text.size()) - value, "***");
  }
  return text;
}

}  // namespace Tessera::Server
