#include "server/devices.h"

#include "server/crypto.h"
#include "server/database.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>

namespace Tessera::Server {
namespace {

constexpr std::size_t kLongestToken = 256;

Registration Answer(std::string token, std::int64_t deviceId, std::string transferId,
                    const RegistrationRequest& request, std::int64_t badge, bool issued) {
  return {std::move(token),  deviceId,           fmt::format("{:08}", deviceId), std::move(transferId),
          request.appId,     request.appVersion, request.deviceType,             badge,
          issued};
}

}  // namespace

Registration Devices::Register(const RegistrationRequest& request, std::int64_t now) {
  auto db = _database.Acquire();
  SQLite::Transaction transaction(*db, SQLite::TransactionBehavior::IMMEDIATE);
  if (!request.fernetToken.empty() && request.fernetToken.size() <= kLongestToken) {
    SQLite::Statement find(*db,
                           "SELECT id, transfer_id, badge FROM devices "
                           "WHERE token_hash = ? AND app_id = ? AND device_type = ?");
    find.bind(1, Sha256Hex(request.fernetToken));
    find.bind(2, request.appId);
    find.bind(3, request.deviceType);
    if (find.executeStep()) {
      std::int64_t id = find.getColumn(0).getInt64();
      SQLite::Statement update(*db,
                               "UPDATE devices SET device_token = ?, app_version = ?, updated_at = ? WHERE id = ?");
      update.bind(1, request.deviceToken);
      update.bind(2, request.appVersion);
      update.bind(3, now);
      update.bind(4, id);
      update.exec();
      Registration kept = Answer(request.fernetToken, id, find.getColumn(1).getString(), request,
                                 find.getColumn(2).getInt64(), false);
      transaction.commit();
      return kept;
    }
  }
  std::string token = RandomToken(32);
  std::string transferId = RandomToken(9);
  SQLite::Statement insert(*db,
                           "INSERT INTO devices (token_hash, app_id, device_type, device_token, app_version, "
                           "transfer_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, Sha256Hex(token));
  insert.bind(2, request.appId);
  insert.bind(3, request.deviceType);
  insert.bind(4, request.deviceToken);
  insert.bind(5, request.appVersion);
  insert.bind(6, transferId);
  insert.bind(7, now);
  insert.bind(8, now);
  insert.exec();
  Registration issued = Answer(std::move(token), db->getLastInsertRowid(), std::move(transferId), request, 0, true);
  transaction.commit();
  return issued;
}

std::optional<std::int64_t> Devices::DeviceForToken(std::string_view token) {
  if (token.empty() || token.size() > kLongestToken) return std::nullopt;
  std::string hash = Sha256Hex(token);
  {
    std::lock_guard lock(_knownMutex);
    if (auto it = _known.find(hash); it != _known.end()) return it->second;
  }
  auto db = _database.Acquire();
  SQLite::Statement find(*db, "SELECT id FROM devices WHERE token_hash = ?");
  find.bind(1, hash);
  if (!find.executeStep()) return std::nullopt;
  Remember(hash, find.getColumn(0).getInt64());
  return find.getColumn(0).getInt64();
}

void Devices::Remember(const std::string& tokenHash, std::int64_t deviceId) {
  constexpr std::size_t kMostRemembered = 100000;
  std::lock_guard lock(_knownMutex);
  if (_known.size() >= kMostRemembered) _known.clear();
  _known[tokenHash] = deviceId;
}

}  // namespace Tessera::Server
