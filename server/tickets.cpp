/*
 * Keeps access keys, form credentials and applications in the database. A key from IssueAccessKey
 * is spent by OpenWithKey, which issues a form credential for the same ticket and device;
 * CheckForm reads that credential's state, and Apply spends it while storing the application.
 * Tables hold only hashes of the credentials, so the plain text exists just in the returned value.
 * Callers supply the time, in seconds.
 */
#include "server/tickets.h"

#include "server/crypto.h"
#include "server/database.h"

namespace Tessera::Server {
namespace {

// Longer input is answered as Unknown before any hashing or query.
constexpr std::size_t kLongestCredential = 256;

// What a credential row (used or submitted time, expiry) or its absence says.
CredentialState StateOf(const SqlResult& found, std::int64_t now) {
  // The order matters: a credential that was used and has since expired still reports Used. Expiry
  // includes the boundary, matching the "expires_at > $1" of the updates.
  if (found.Empty()) return CredentialState::Unknown;
  if (!found.First().IsNull(0)) return CredentialState::Used;
  if (found.First().Int(1) <= now) return CredentialState::Expired;
  return CredentialState::Valid;
}

}  // namespace

std::string Tickets::IssueAccessKey(std::int64_t ticketId, std::int64_t deviceId, std::int64_t now) {
  std::string key = RandomToken(32);
  auto db = _database.Acquire();
  // Expired keys stay for one more lifetime so that they report Expired rather than Unknown. A key
  // issued at 1000 expires at 1600 and is removed by the first issue after 2200.
  db.Run("DELETE FROM access_keys WHERE expires_at < $1", now - kKeyLifetime);
  db.Run("INSERT INTO access_keys (key_hash, ticket_id, device_id, expires_at) VALUES ($1, $2, $3, $4)", Sha256Hex(key),
         ticketId, deviceId, now + kKeyLifetime);
  return key;
}

OpenedPage Tickets::OpenWithKey(std::string_view key, std::int64_t now) {
  if (key.empty() || key.size() > kLongestCredential) return {};
  auto db = _database.Acquire();
  std::string hash = Sha256Hex(key);
  Transaction transaction(db);
  // Only one of any number of simultaneous openings finds the key unspent:
  // the others wait for its row and then see it used.
  SqlResult spent = db.Run(
      "UPDATE access_keys SET used_at = $1 WHERE key_hash = $2 AND used_at IS NULL AND expires_at > $1 "
      "RETURNING ticket_id, device_id",
      now, hash);
  // The update does not say why it matched nothing, so the row is read again to tell unknown, used
  // and expired apart.
  if (spent.Empty()) {
    return {StateOf(db.Run("SELECT used_at, expires_at FROM access_keys WHERE key_hash = $1", hash), now)};
  }
  OpenedPage page{CredentialState::Valid, spent.First().Int(0), RandomToken(32)};
  db.Run("INSERT INTO application_forms (form_hash, ticket_id, device_id, expires_at) VALUES ($1, $2, $3, $4)",
         Sha256Hex(page.formToken), page.ticketId, spent.First().Int(1), now + kFormLifetime);
  // Spending the key and storing the form credential take effect together; without that, a failed
  // insert would cost the visitor the key.
  transaction.Commit();
  return page;
}

ApplicationForm Tickets::CheckForm(std::string_view formToken, std::int64_t now) {
  if (formToken.empty() || formToken.size() > kLongestCredential) return {};
  SqlResult found = _database.Acquire().Run(
      "SELECT submitted_at, expires_at, ticket_id, device_id FROM application_forms WHERE form_hash = $1",
      Sha256Hex(formToken));
  ApplicationForm form;
  form.state = StateOf(found, now);
  // An unknown credential has no row to read. Used and expired ones still give their ticket and
  // device.
  if (form.state != CredentialState::Unknown) {
    form.ticketId = found.First().Int(2);
    form.deviceId = found.First().Int(3);
  }
  return form;
}

CredentialState Tickets::Apply(std::string_view formToken, const Application& application, std::int64_t now) {
  ApplicationForm form = CheckForm(formToken, now);
  if (form.state != CredentialState::Valid) return form.state;
  auto db = _database.Acquire();
  Transaction transaction(db);
  // Spending the credential first makes two simultaneous submissions store one application.
  SqlResult spent = db.Run(
      "UPDATE application_forms SET submitted_at = $1 WHERE form_hash = $2 AND submitted_at IS NULL AND expires_at > $1",
      now, Sha256Hex(formToken));
  // The same time passed the expiry test in CheckForm, so no match here means that another
  // submission spent the credential in between.
  if (spent.changed != 1) return CredentialState::Used;
  db.Run("INSERT INTO ticket_applications (ticket_id, device_id, name, email, seats, created_at) "
         "VALUES ($1, $2, $3, $4, $5, $6)",
         form.ticketId, form.deviceId, application.name, application.email, std::int64_t{application.seats}, now);
  transaction.Commit();
  return CredentialState::Valid;
}

}  // namespace Tessera::Server
