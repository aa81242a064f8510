#include "server/maintenance.h"

#include "server/database.h"

#include <SQLiteCpp/Statement.h>

namespace Tessera::Server {

void Maintenance::Set(const MaintenanceWindow& window) {
  auto db = _database.Acquire();
  SQLite::Statement upsert(*db,
                           "INSERT INTO maintenances (app_id, state, begin_at, end_at) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (app_id) DO UPDATE SET state = excluded.state, "
                           "begin_at = excluded.begin_at, end_at = excluded.end_at");
  upsert.bind(1, window.appId);
  upsert.bind(2, window.state ? 1 : 0);
  upsert.bind(3, window.beginAt);
  upsert.bind(4, window.endAt);
  upsert.exec();
}

nlohmann::ordered_json Maintenance::ServiceStatus(std::int64_t now) {
  auto db = _database.Acquire();
  SQLite::Statement query(*db, "SELECT app_id, state, begin_at, end_at FROM maintenances ORDER BY app_id");
  auto entries = nlohmann::ordered_json::array();
  while (query.executeStep()) {
    std::int64_t beginAt = query.getColumn(2).getInt64(), endAt = query.getColumn(3).getInt64();
    entries.push_back({{"id", query.getColumn(0).getInt64()},
                       {"state", query.getColumn(1).getInt() != 0},
                       {"time", beginAt > 0 && endAt > 0},
                       {"begin_at", beginAt},
                       {"end_at", endAt}});
  }
  return {{"maintenances", std::move(entries)}, {"response_at", now}};
}

}  // namespace Tessera::Server
