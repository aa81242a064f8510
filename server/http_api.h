#pragma once
// The HTTP face of the server: the status monitor document and the content API
// the app talks to, mounted on a cpp-httplib server.

#include "server/content.h"
#include "server/devices.h"
#include "server/inquiries.h"
#include "server/maintenance.h"
#include "server/streams.h"
#include "server/tickets.h"

#include <filesystem>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace Tessera::Server {

class Database;

struct ApiOptions {
  // The API lives at apiPrefix + apiVersion ("/api/" + "v1" = "/api/v1/news").
  std::string apiPrefix = "/api/";
  std::string apiVersion = "v1";
  std::string monitorPath = "/status";
  // One log line per request (method, path without its query, status).
  bool accessLog = true;
};

// Largest request body accepted (form posts are small).
constexpr std::size_t kMaxRequestBody = 64 * 1024;

struct Services {
  Services(Database& database, const std::filesystem::path& storageRoot)
      : content(database, storageRoot),
        devices(database),
        tickets(database),
        inquiries(database),
        maintenance(database),
        streams(database) {}

  Content content;
  Devices devices;
  Tickets tickets;
  Inquiries inquiries;
  Maintenance maintenance;
  Streams streams;
};

// Registers every route, the JSON error answers and the access log. The
// routes use the returned object: keep it alive as long as the server runs.
[[nodiscard]] std::shared_ptr<void> MountApi(httplib::Server& server, Services& services, const ApiOptions& options);

}  // namespace Tessera::Server
