#pragma once
// The status monitor's answer: maintenance windows per app id.

#include "platform/json.h"

#include <cstdint>
#include <vector>

namespace Tessera::Data {

struct Maintenance {
  int id = 0;         // the app id the entry applies to
  bool state = false; // true: maintenance in force
  bool time = false;
  std::int64_t begin_at = 0;  // Unix time in seconds; 0 or less: unset
  std::int64_t end_at = 0;

  // A window is shown only when both ends are set.
  bool HasWindow() const { return begin_at > 0 && end_at > 0; }

  template <typename M>
  friend void Map(M& m, Maintenance& r) {
    m("id", r.id);
    m("state", r.state);
    m("time", r.time);
    m("begin_at", r.begin_at);
    m("end_at", r.end_at);
  }
};

struct ServiceStatus {
  std::vector<Maintenance> maintenances;
  std::int64_t response_at = 0;  // Unix time in seconds

  template <typename M>
  friend void Map(M& m, ServiceStatus& r) {
    m("maintenances", r.maintenances);
    m("response_at", r.response_at);
  }
};

}  // namespace Tessera::Data
