#pragma once
// The device registration of this process: registers when online, falls back
// to the stored token otherwise.

#include "api/DeviceIdentifier.h"

namespace Tessera::Store {

class DeviceIdentifier {
 public:
  static DeviceIdentifier& Instance();

  // Registers (online) or decides from the token file (offline); see the
  // failure table in the .cpp. `done` is called exactly once.
  void FetchData(Request::Base::Done done);
  // Whether the token file exists.
  bool HasData() const;
  // The last registration answer; null before the first and after a failed one.
  std::shared_ptr<const Request::DeviceIdentifier::Record> Record() const { return _record; }

 private:
  DeviceIdentifier() = default;

  Request::DeviceIdentifier _reuqest;
  std::shared_ptr<const Request::DeviceIdentifier::Record> _record;
};

}  // namespace Tessera::Store
