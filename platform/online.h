#pragma once
// The internet-availability monitor: whether the content host can be reached.
// The verdict is measured in the background; IsOnline never blocks.

#include "platform/service.h"

#include <optional>
#include <string_view>

namespace engine {

class OnlineMonitor : public Service<OnlineMonitor> {
 public:
  virtual bool IsOnline() const = 0;
  // The content server's address ("https://host:port/path"); only its host and
  // port matter. Until one is set, and until its first check ends, the verdict is online.
  virtual void Watch(std::string_view contentUrl) = 0;
  // A fixed verdict for tests; nullopt returns to measuring.
  virtual void Force(std::optional<bool> verdict) = 0;
};

}  // namespace engine
