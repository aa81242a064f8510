#pragma once
// The HTTP face of the server: the status monitor document, the health check
// and the content API the app talks to, as routes for the HTTP core.

#include "server/content.h"
#include "server/devices.h"
#include "server/http_server.h"
#include "server/inquiries.h"
#include "server/maintenance.h"
#include "server/streams.h"
#include "server/tickets.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Tessera::Server {

class Database;

struct ApiOptions {
  // The API lives at apiPrefix + apiVersion ("/api/" + "v1" = "/api/v1/news").
  std::string apiPrefix = "/api/";
  std::string apiVersion = "v1";
  std::string monitorPath = "/status";
  // Registrations a second per client address, and how many may come at
  // once after a quiet time; a rate of 0 sets no limit.
  double registrationsPerSecond = 5;
  double registrationBurst = 20;
  // Peers whose X-Forwarded-For names the client (a proxy in front).
  std::vector<std::string> trustedProxies;
  // Behind nginx with the object folder as internal locations: file answers
  // name the object in X-Accel-Redirect as PREFIX + "range/" (nginx sends the
  // one range asked for) or PREFIX + "whole/" (nginx sends the whole object,
  // whatever Range says) + its place in the folder, and nginx sends it.
  // Empty: the server sends files itself.
  std::string accelRedirect;
};

// The largest body of each form route. A route without a body takes none.
constexpr std::size_t kRegistrationBody = 16 * 1024;
constexpr std::size_t kAccessKeyBody = 4 * 1024;
constexpr std::size_t kInquiryBody = 64 * 1024;  // 6,000 bytes of Japanese text take 18 KB URL-encoded
constexpr std::size_t kTicketFormBody = 8 * 1024;

struct Services {
  Services(Database& database, const std::filesystem::path& objectsRoot)
      : database(database),
        content(database, objectsRoot),
        devices(database),
        tickets(database),
        inquiries(database),
        maintenance(database),
        streams(database) {}

  Database& database;
  Content content;
  Devices devices;
  Tickets tickets;
  Inquiries inquiries;
  Maintenance maintenance;
  Streams streams;
};

// Every route. The routes share state of their own; `services` must outlive them.
std::vector<Http::Route> ApiRoutes(Services& services, const ApiOptions& options);

}  // namespace Tessera::Server
