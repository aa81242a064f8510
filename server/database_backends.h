#pragma once
// The two store backends behind Database::Open.

#include "server/database.h"

#include <filesystem>
#include <memory>
#include <string>

namespace Tessera::Server {

// Every backend's migrations lead to this version of the one schema.
inline constexpr int kSchemaVersion = 1;

std::unique_ptr<Database> OpenSqlite(const std::filesystem::path& file);
std::unique_ptr<Database> OpenPostgres(const std::string& address);

}  // namespace Tessera::Server
