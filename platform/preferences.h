#pragma once
// Stored key/value preferences: string values by key that survive the process.
// Every change is written through at once; a write that fails is logged and
// reported, and the value in memory stays what it was before the call.

#include "platform/service.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Preferences : public Service<Preferences> {
 public:
  virtual std::optional<std::string> GetString(std::string_view key) const = 0;
  // Returns false when the value could not be stored.
  virtual bool SetString(std::string_view key, std::string_view value) = 0;
  // Removing a key that is not there succeeds.
  virtual bool Remove(std::string_view key) = 0;
};

}  // namespace engine
