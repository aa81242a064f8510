#pragma once
// The push-notification layer: the device token the platform's push service
// issued for this install. The token is a secret: it never reaches a log.

#include "platform/service.h"

#include <optional>
#include <string>

namespace engine {

class Push : public Service<Push> {
 public:
  // True once the layer has finished asking for a token (with or without one).
  virtual bool Ready() const = 0;
  // The token, once the platform has issued one.
  virtual std::optional<std::string> DeviceToken() const = 0;
};

}  // namespace engine
