#include "server/inquiries.h"

#include "server/database.h"

#include <SQLiteCpp/Statement.h>

namespace Tessera::Server {

void Inquiries::Save(std::int64_t deviceId, const Inquiry& inquiry, std::int64_t now) {
  auto db = _database.Acquire();
  SQLite::Statement insert(*db,
                           "INSERT INTO inquiries (device_id, app_id, sender, name, subject, message, created_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, deviceId);
  insert.bind(2, inquiry.appId);
  insert.bind(3, inquiry.from);
  insert.bind(4, inquiry.name);
  insert.bind(5, inquiry.subject);
  insert.bind(6, inquiry.message);
  insert.bind(7, now);
  insert.exec();
}

}  // namespace Tessera::Server
