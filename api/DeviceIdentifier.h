#pragma once
// The device registration exchange: the server answers with the access token.

#include "api/ContentRecords.h"
#include "api/RequestBase.h"

namespace Tessera::Request {

class DeviceIdentifier : public Base {
 public:
  using Record = Data::Request::RegisterDeviceIdentifier;

  // Status check, then POST users/device_identifier without an Authorization
  // header; on a 200 answer the token file is replaced by the answer's token.
  void Fetch(FetchDone<Record> done) const;

  // "ios", "android", "windows" or "other" for the running platform.
  static std::string DeviceType();
  static constexpr const char* kAppVersion = "2.0.4";

 private:
  // Writes the byte-order mark and the token beside the file and renames it over, owner-only.
  static bool WriteTokenFile(const std::string& token);
};

}  // namespace Tessera::Request
