/*
 * Registers devices and maps their Bearer tokens back to device ids. Register renews the row that
 * a presented token belongs to or inserts a new one; DeviceForToken later finds the id by the same
 * SHA-256, first in the in-memory map and then in the store. Both must hash alike, or tokens
 * already handed out stop matching. The map is read and written under _knownMutex.
 */
#include "server/devices.h"

#include "server/crypto.h"
#include "server/database.h"

#include <fmt/format.h>

namespace Tessera::Server {
namespace {

constexpr std::size_t kLongestToken = 256;

Registration Answer(std::string token, std::int64_t deviceId, std::string transferId,
                    const RegistrationRequest& request, std::int64_t badge, bool issued) {
  // The member id is the device id padded to eight digits, so 42 gives "00000042"; a longer id is
  // kept whole.
  return {std::move(token),  deviceId,           fmt::format("{:08}", deviceId), std::move(transferId),
          request.appId,     request.appVersion, request.deviceType,             badge,
          issued};
}

}  // namespace

// Each statement stands alone: the update renews the one device a live token
// belongs to, and every new token is a new row.
Registration Devices::Register(const RegistrationRequest& request, std::int64_t now) {
  auto db = _database.Acquire();
  if (!request.fernetToken.empty() && request.fernetToken.size() <= kLongestToken) {
    // A token presented for another app or device type matches no row, so the caller ends up with
    // a new device instead of an error.
    SqlResult kept = db.Run(
        "UPDATE devices SET device_token = $1, app_version = $2, updated_at = $3 "
        "WHERE token_hash = $4 AND app_id = $5 AND device_type = $6 RETURNING id, transfer_id, badge",
        request.deviceToken, request.appVersion, now, Sha256Hex(request.fernetToken), request.appId,
        request.deviceType);
    if (!kept.Empty()) {
      const SqlRow& device = kept.First();
      return Answer(request.fernetToken, device.Int(0), device.Text(1), request, device.Int(2), false);
    }
  }
  std::string token = RandomToken(32);
  std::string transferId = RandomToken(9);
  SqlResult inserted = db.Run(
      "INSERT INTO devices (token_hash, app_id, device_type, device_token, app_version, transfer_id, created_at, "
      "updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
      Sha256Hex(token), request.appId, request.deviceType, request.deviceToken, request.appVersion, transferId, now, now);
  return Answer(std::move(token), inserted.First().Int(0), std::move(transferId), request, 0, true);
}

std::optional<std::int64_t> Devices::DeviceForToken(std::string_view token) {
  if (token.empty() || token.size() > kLongestToken) return std::nullopt;
  std::string hash = Sha256Hex(token);
  {
    // The lock ends before the store is asked, so a slow query holds up no other lookup; two
    // threads may both miss and then write the same pair.
    std::lock_guard lock(_knownMutex);
    if (auto it = _known.find(hash); it != _known.end()) return it->second;
  }
  SqlResult found = _database.Acquire().Run("SELECT id FROM devices WHERE token_hash = $1", hash);
  if (found.Empty()) return std::nullopt;
  std::int64_t id = found.First().Int(0);
  Remember(hash, id);
  return id;
}

void Devices::Remember(const std::string& tokenHash, std::int64_t deviceId) {
  constexpr std::size_t kMostRemembered = 100000;
  std::lock_guard lock(_knownMutex);
  // A full map is emptied rather than trimmed; a dropped token costs one query when it is next
  // seen.
  if (_known.size() >= kMostRemembered) _known.clear();
  _known[tokenHash] = deviceId;
}

}  // namespace Tessera::Server
