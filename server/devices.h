#pragma once
// Device registration and Bearer tokens. A token is 256 random bits handed to
// the device once; the store keeps only its SHA-256.

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <optional>
#include <string>
#include <string_view>

namespace Tessera::Server {

class Database;

struct RegistrationRequest {
  std::string deviceType;
  std::string deviceToken;
  std::string fernetToken;
  std::int64_t appId = 0;
  std::string appVersion;
};

struct Registration {
  std::string fernetToken;
  std::int64_t deviceId = 0;
  std::string memberId;
  std::string transferId;
  std::int64_t appId = 0;
  std::string appVersion;
  std::string deviceType;
  std::int64_t badge = 0;
  bool issuedNewToken = false;
};

class Devices {
 public:
  explicit Devices(Database& database) : _database(database) {}

  // Keeps the presented token when it is live for a device of the same app
  // and type (and updates that device); otherwise registers a new device
  // with a new token.
  Registration Register(const RegistrationRequest& request, std::int64_t now);
  // The device whose live token this is.
  std::optional<std::int64_t> DeviceForToken(std::string_view token);

 private:
  void Remember(const std::string& tokenHash, std::int64_t deviceId);

  Database& _database;
  // Tokens are never withdrawn, so a token once found stays valid; this saves
  // a store lookup on every request.
  std::mutex _knownMutex;
  std::unordered_map<std::string, std::int64_t> _known;
};

}  // namespace Tessera::Server
