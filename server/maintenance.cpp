/*
 * Keeps one maintenance row per app in the database and builds the status document from all rows,
 * read afresh for each call.
 */
#include "server/maintenance.h"

#include "server/database.h"

namespace Tessera::Server {

void Maintenance::Set(const MaintenanceWindow& window) {
  // The conflict clause makes a second window for an app overwrite the first, so state and both
  // times change together.
  _database.Acquire().Run(
      "INSERT INTO maintenances (app_id, state, begin_at, end_at) VALUES ($1, $2, $3, $4) "
      "ON CONFLICT (app_id) DO UPDATE SET state = excluded.state, begin_at = excluded.begin_at, end_at = excluded.end_at",
      window.appId, std::int64_t{window.state ? 1 : 0}, window.beginAt, window.endAt);
}

nlohmann::ordered_json Maintenance::ServiceStatus(std::int64_t now) {
  auto entries = nlohmann::ordered_json::array();
  for (const auto& row :
       _database.Acquire().Run("SELECT app_id, state, begin_at, end_at FROM maintenances ORDER BY app_id").rows) {
    // "time" needs both ends: begin 100 with end 0 gives false, even while state is true.
    std::int64_t beginAt = row.Int(2), endAt = row.Int(3);
    entries.push_back({{"id", row.Int(0)},
                       {"state", row.Int(1) != 0},
                       {"time", beginAt > 0 && endAt > 0},
                       {"begin_at", beginAt},
                       {"end_at", endAt}});
  }
  return {{"maintenances", std::move(entries)}, {"response_at", now}};
}

}  // namespace Tessera::Server
