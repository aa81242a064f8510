#pragma once
// Maintenance windows per app id, and the status-monitor document built from
// them. Times are seconds since the Unix epoch; 0 means "no time set".

#include <cstdint>

#include <nlohmann/json.hpp>

namespace Tessera::Server {

class Database;

struct MaintenanceWindow {
  std::int64_t appId = 0;
  bool state = false;
  std::int64_t beginAt = 0;
  std::int64_t endAt = 0;
};

class Maintenance {
 public:
  explicit Maintenance(Database& database) : _database(database) {}

  void Set(const MaintenanceWindow& window);
  // {"maintenances": [...], "response_at": now}, entries ordered by app id.
  nlohmann::ordered_json ServiceStatus(std::int64_t now);

 private:
  Database& _database;
};

}  // namespace Tessera::Server
