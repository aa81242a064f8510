/*
 * Writes inquiries as rows of one table and reads them back in id order, acquiring the database
 * anew for each call.
 */
#include "server/inquiries.h"

#include "server/database.h"

namespace Tessera::Server {

void Inquiries::Save(std::int64_t deviceId, const Inquiry& inquiry, std::int64_t now) {
  _database.Acquire().Run(
      "INSERT INTO inquiries (device_id, app_id, sender, name, subject, message, created_at) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7)",
      deviceId, inquiry.appId, inquiry.from, inquiry.name, inquiry.subject, inquiry.message, now);
}

std::vector<StoredInquiry> Inquiries::All() {
  std::vector<StoredInquiry> stored;
  for (const auto& row : _database.Acquire()
                             .Run("SELECT id, device_id, created_at, app_id, sender, name, subject, message "
                                  "FROM inquiries ORDER BY id")
                             .rows) {
    // The numbers follow the SELECT list: columns 0 to 2 fill the outer record and 3 to 7 the
    // nested inquiry, so a change of order must be made in both.
    stored.push_back({row.Int(0), row.Int(1), row.Int(2), {row.Int(3), row.Text(4), row.Text(5), row.Text(6), row.Text(7)}});
  }
  return stored;
}

}  // namespace Tessera::Server
