#include "server/tickets.h"

#include "server/crypto.h"
#include "server/database.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace Tessera::Server {
namespace {

constexpr std::size_t kLongestCredential = 256;

// Why a credential row (or its absence) does not count as valid.
CredentialState StateOf(SQLite::Statement& row, std::int64_t now) {
  if (!row.executeStep()) return CredentialState::Unknown;
  if (!row.getColumn(0).isNull()) return CredentialState::Used;
  if (row.getColumn(1).getInt64() <= now) return CredentialState::Expired;
  return CredentialState::Valid;
}

}  // namespace

std::string Tickets::IssueAccessKey(std::int64_t ticketId, std::int64_t deviceId, std::int64_t now) {
  std::string key = RandomToken(32);
  auto db = _database.Acquire();
  SQLite::Statement purge(*db, "DELETE FROM access_keys WHERE expires_at < ?");
  purge.bind(1, now - kKeyLifetime);
  purge.exec();
  SQLite::Statement insert(*db,
                           "INSERT INTO access_keys (key_hash, ticket_id, device_id, expires_at) VALUES (?, ?, ?, ?)");
  insert.bind(1, Sha256Hex(key));
  insert.bind(2, ticketId);
  insert.bind(3, deviceId);
  insert.bind(4, now + kKeyLifetime);
  insert.exec();
  return key;
}

OpenedPage Tickets::OpenWithKey(std::string_view key, std::int64_t now) {
  if (key.empty() || key.size() > kLongestCredential) return {};
  auto db = _database.Acquire();
  SQLite::Transaction transaction(*db, SQLite::TransactionBehavior::IMMEDIATE);
  std::string hash = Sha256Hex(key);
  SQLite::Statement find(*db, "SELECT used_at, expires_at, ticket_id, device_id FROM access_keys WHERE key_hash = ?");
  find.bind(1, hash);
  OpenedPage page;
  page.state = StateOf(find, now);
  if (page.state != CredentialState::Valid) return page;
  page.ticketId = find.getColumn(2).getInt64();
  std::int64_t deviceId = find.getColumn(3).getInt64();

  SQLite::Statement spend(*db, "UPDATE access_keys SET used_at = ? WHERE key_hash = ?");
  spend.bind(1, now);
  spend.bind(2, hash);
  spend.exec();
  page.formToken = RandomToken(32);
  SQLite::Statement form(*db,
                         "INSERT INTO application_forms (form_hash, ticket_id, device_id, expires_at) "
                         "VALUES (?, ?, ?, ?)");
  form.bind(1, Sha256Hex(page.formToken));
  form.bind(2, page.ticketId);
  form.bind(3, deviceId);
  form.bind(4, now + kFormLifetime);
  form.exec();
  transaction.commit();
  return page;
}

ApplicationForm Tickets::CheckForm(std::string_view formToken, std::int64_t now) {
  if (formToken.empty() || formToken.size() > kLongestCredential) return {};
  auto db = _database.Acquire();
  SQLite::Statement find(*db,
                         "SELECT submitted_at, expires_at, ticket_id, device_id FROM application_forms "
                         "WHERE form_hash = ?");
  find.bind(1, Sha256Hex(formToken));
  ApplicationForm form;
  form.state = StateOf(find, now);
  if (form.state != CredentialState::Unknown) {
    form.ticketId = find.getColumn(2).getInt64();
    form.deviceId = find.getColumn(3).getInt64();
  }
  return form;
}

CredentialState Tickets::Apply(std::string_view formToken, const Application& application, std::int64_t now) {
  ApplicationForm form = CheckForm(formToken, now);
  if (form.state != CredentialState::Valid) return form.state;
  auto db = _database.Acquire();
  SQLite::Transaction transaction(*db, SQLite::TransactionBehavior::IMMEDIATE);
  // Spending the credential first makes two simultaneous submissions store one application.
  SQLite::Statement spend(*db,
                          "UPDATE application_forms SET submitted_at = ? "
                          "WHERE form_hash = ? AND submitted_at IS NULL AND expires_at > ?");
  spend.bind(1, now);
  spend.bind(2, Sha256Hex(formToken));
  spend.bind(3, now);
  if (spend.exec() != 1) return CredentialState::Used;
  SQLite::Statement insert(*db,
                           "INSERT INTO ticket_applications (ticket_id, device_id, name, email, seats, created_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)");
  insert.bind(1, form.ticketId);
  insert.bind(2, form.deviceId);
  insert.bind(3, application.name);
  insert.bind(4, application.email);
  insert.bind(5, application.seats);
  insert.bind(6, now);
  insert.exec();
  transaction.commit();
  return CredentialState::Valid;
}

}  // namespace Tessera::Server
