// tessera-server: the reference content server and status monitor.
//
// Every command finds its store with --data DIR (an SQLite file and the object
// folder inside DIR) or with --database ADDRESS and --objects DIR (a
// PostgreSQL database and an object folder that several instances share).
// Exit codes: 0 done, 1 failed, 2 bad arguments or a store that cannot be
// used (unreachable, or written by a newer server).

#include "server/clock.h"
#include "server/content_import.h"
#include "server/database.h"
#include "server/http_api.h"
#include "server/http_server.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Tessera::Server;

// Printed by main after the message of a UsageError.
constexpr const char* kUsage =
    "usage:\n"
    "  tessera-server serve STORE [--listen HOST:PORT] [--content FOLDER] [--threads N]\n"
    "                       [--api-prefix /api/] [--api-version v1] [--monitor-path /status]\n"
    "                       [--register-rate N] [--register-burst N] [--trusted-proxy ADDRESS,...]\n"
    "                       [--head-timeout MS] [--request-timeout MS] [--idle-timeout S]\n"
    "                       [--max-connections N] [--connections-per-address N]\n"
    "                       [--accel-redirect /PREFIX/]\n"
    "                       [--log-file FILE] [--quiet]\n"
    "  tessera-server import FOLDER STORE\n"
    "  tessera-server maintenance STORE --app ID --on|--off [--begin T --end T]\n"
    "  tessera-server inquiries STORE\n"
    "STORE is --data DIR, or --database postgresql://... --objects DIR (maintenance and\n"
    "inquiries need no --objects). T is seconds since the Unix epoch or \"yyyy-MM-dd HH:mm:ss\" (UTC).\n"
    "inquiries prints every stored inquiry as one JSON object a line: id, app_id, from, name,\n"
    "title, str, device_id, member_id, time (Unix seconds).\n";

// Thrown for bad arguments from anywhere below main, which prints the message with the usage text
// and returns 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "--name value" options, "--flag" switches and plain arguments.
struct Arguments {
  std::vector<std::string> plain;
  // Keyed by the name with its dashes, such as "--data". A switch has an empty value, so test it
  // with Has.
  std::map<std::string, std::string> options;

  // Starts at 2, past the program name and the command. "import news --data d" gives the plain
  // argument "news" and the option "--data" with "d". `switches` names the options that take no
  // value; a repeated option keeps its last value.
  static Arguments Parse(int argc, char** argv, const std::vector<std::string>& switches) {
    Arguments args;
    for (int i = 2; i < argc; ++i) {
      std::string arg = argv[i];
      if (arg.rfind("--", 0) != 0) {
        args.plain.push_back(arg);
      } else if (std::find(switches.begin(), switches.end(), arg) != switches.end()) {
        args.options[arg] = "";
      } else if (i + 1 < argc) {
        // The next argument is the value even if it starts with dashes.
        args.options[arg] = argv[++i];
      } else {
        throw UsageError(arg + " needs a value");
      }
    }
    return args;
  }

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  // Without a fallback the option is required, and its absence is a UsageError.
  std::string Get(const std::string& name, std::optional<std::string> fallback = std::nullopt) const {
    auto it = options.find(name);
    if (it != options.end()) return it->second;
    if (!fallback) throw UsageError(name + " is required");
    return *fallback;
  }
};

// Refuses what std::stoll would let pass: "12x" stops after two characters, so `used` differs from
// the size, and "-1" fails the range check. Text that is no number or too large makes stoll throw;
// the empty handler lets that end in the same UsageError.
std::int64_t Number(const std::string& text, const std::string& what) {
  try {
    std::size_t used = 0;
    long long value = std::stoll(text, &used);
    if (used == text.size() && value >= 0) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(what + " must be a number of 0 or more, not \"" + text + "\"");
}

// Works like Number but takes fractions: "0.5" is one in two seconds.
double Rate(const std::string& text, const std::string& what) {
  try {
    std::size_t used = 0;
    double value = std::stod(text, &used);
    if (used == text.size() && value >= 0) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(what + " must be a number of 0 or more, not \"" + text + "\"");
}

// Tries the written date first, then plain Unix seconds; text that is neither gets Number's error.
std::int64_t Time(const std::string& text) {
  if (auto stamp = ParseTimestamp(text)) return *stamp;
  return Number(text, "a time");
}

// The store and object folder a command works on.
struct Storage {
  std::unique_ptr<Database> database;
  fs::path objects;
};

// With --data alone, "d" gives the database d/tessera.sqlite3 and the objects d/storage/objects;
// --database and --objects each replace one of the two. Throws a UsageError when a needed place is
// missing. Without `needsObjects` the object path stays empty.
Storage OpenStorage(const Arguments& args, bool needsObjects) {
  std::optional<fs::path> data;
  if (args.Has("--data")) data = args.Get("--data");
  if (!data && !args.Has("--database")) throw UsageError("give --data DIR or --database ADDRESS");
  // SQLite creates a missing file but not a missing folder.
  if (data) fs::create_directories(*data);
  Storage storage;
  if (needsObjects) {
    if (!data && !args.Has("--objects")) throw UsageError("--database needs --objects DIR for the content files");
    storage.objects = args.Has("--objects") ? fs::path(args.Get("--objects")) : *data / "storage" / "objects";
    fs::create_directories(storage.objects);
  }
  // `*data` is reached only without --database, and the check above has then made sure that --data
  // was given.
  storage.database = Database::Open(args.Has("--database") ? args.Get("--database") : (*data / "tessera.sqlite3").string());
  return storage;
}

// Shared by the import command and serve --content. A failure leaves as an exception, so the
// summary is logged only after a finished import.
void Import(Storage& storage, const fs::path& folder) {
  ImportSummary summary = ImportContent(*storage.database, storage.objects, folder);
  std::string counts;
  for (const auto& [section, count] : summary.itemsPerSection) counts += " " + section + "=" + std::to_string(count);
  engine::log::Info("imported {}:{} files={}", folder.string(), counts, summary.files);
}

// Room for every connection the server accepts, and a few more descriptors.
unsigned RaiseDescriptorLimit(unsigned wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
  // A process may raise its soft limit up to the hard one without special rights.
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    // Read back because the raise may have failed; the sum below must use the limit that holds.
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  constexpr rlim_t kReserved = 64;  // log, store, objects being sent
  // At 128 descriptors or fewer no cap is applied and the wanted number is returned as it is.
  if (limit.rlim_cur <= kReserved * 2) return wanted;
  // With a limit of 1024 and 4096 wanted, this gives 1024 - 64 = 960; with a limit of 65536 it
  // gives the full 4096.
  return static_cast<unsigned>(std::min<rlim_t>(wanted, limit.rlim_cur - kReserved));
}

// Skips empty items but keeps spaces: "a,,b" gives "a" and "b". The end of the text counts as a
// comma, so the last item is taken, and `start` then passes the size and ends the loop.
std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

Http::Options ServerOptions(const Arguments& args) {
  Http::Options options;
  std::string listen = args.Get("--listen", "127.0.0.1:8080");
  // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:8080"
  // splits into "[::1]" and "8080".
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) throw UsageError("--listen takes HOST:PORT");
  options.host = listen.substr(0, colon);
  if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
    // The brackets belong to the HOST:PORT notation; the numeric address lookup in the server
    // wants "::1".
    options.host = options.host.substr(1, options.host.size() - 2);
  }
  options.port = static_cast<int>(Number(listen.substr(colon + 1), "the port"));
  // hardware_concurrency may return 0 when it cannot tell; the minimum of 4 covers that too.
  options.threads = static_cast<unsigned>(
      Number(args.Get("--threads", std::to_string(std::max(4u, std::thread::hardware_concurrency()))), "--threads"));
  Http::Limits& limits = options.limits;
  limits.headTimeout = std::chrono::milliseconds(Number(args.Get("--head-timeout", "10000"), "--head-timeout"));
  limits.requestTimeout = std::chrono::milliseconds(Number(args.Get("--request-timeout", "30000"), "--request-timeout"));
  limits.idleTimeout = std::chrono::seconds(Number(args.Get("--idle-timeout", "30"), "--idle-timeout"));
  // May end up lower than asked for, so that the server does not accept connections it has no
  // descriptors for.
  limits.connections = RaiseDescriptorLimit(
      static_cast<unsigned>(Number(args.Get("--max-connections", "4096"), "--max-connections")));
  limits.connectionsPerAddress =
      static_cast<unsigned>(Number(args.Get("--connections-per-address", "0"), "--connections-per-address"));
  // With --quiet the callback stays empty, which the server checks before calling it.
  if (!args.Has("--quiet")) {
    // The path holds no query; keys and tokens travel only in queries and headers.
    options.answered = [](const Http::Request& req, int status) {
      // The method is empty when a request was refused before its head was read.
      engine::log::Info("{} {} {}", req.method.empty() ? "-" : req.method, req.path, status);
    };
  }
  return options;
}

ApiOptions Api(const Arguments& args) {
  ApiOptions options;
  options.apiPrefix = args.Get("--api-prefix", options.apiPrefix);
  options.apiVersion = args.Get("--api-version", options.apiVersion);
  options.monitorPath = args.Get("--monitor-path", options.monitorPath);
  // These two defaults are written here as text, so a change to the ones in ApiOptions alone does
  // not reach the command line.
  options.registrationsPerSecond = Rate(args.Get("--register-rate", "5"), "--register-rate");
  options.registrationBurst = Rate(args.Get("--register-burst", "20"), "--register-burst");
  options.trustedProxies = CommaList(args.Get("--trusted-proxy", ""));
  options.accelRedirect = args.Get("--accel-redirect", "");
  return options;
}

int Serve(const Arguments& args) {
  // Done first so that the messages below already go to the file.
  if (args.Has("--log-file")) {
    engine::log::SetFile(args.Get("--log-file"));
    engine::log::SetConsole(false);
  }
  // Both sets of options are read before the store is opened, so a bad argument leaves no folders
  // or database behind.
  Http::Options serverOptions = ServerOptions(args);
  ApiOptions apiOptions = Api(args);
  Storage storage = OpenStorage(args, true);
  engine::log::Info("store: {}, objects in {}", storage.database->Description(), storage.objects.string());
  // Runs before the server listens, so the first request already sees the new content; if it
  // fails, nothing is served.
  if (args.Has("--content")) Import(storage, args.Get("--content"));

  // Signals are taken by this thread alone; block them before the server's threads start.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit this mask, and sigwait needs the signals blocked to collect them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Declared before the server, and so destroyed after it, because the routes refer to the
  // services.
  Services services(*storage.database, storage.objects);
  std::optional<Http::Server> server;
  try {
    server.emplace(ApiRoutes(services, apiOptions), serverOptions);
  } catch (const std::runtime_error& e) {
    // A port in use or a host that is not a numeric address ends here with 1; it does not count as
    // a bad argument.
    engine::log::Error("{}", e.what());
    return 1;
  }
  const std::string& host = serverOptions.host;
  // The test harness reads this line to learn the port.
  std::printf("listening on http://%s:%d/\n", host.c_str(), server->Port());
  // Standard output into a pipe is buffered in blocks, so without the flush a waiting reader would
  // not see the line.
  std::fflush(stdout);
  engine::log::Info("API at http://{}:{}{}{}, status monitor at http://{}:{}{}", host, server->Port(),
                    apiOptions.apiPrefix, apiOptions.apiVersion, host, server->Port(), apiOptions.monitorPath);
  int signal = 0;
  // Sleeps until SIGINT or SIGTERM arrives; the server works on its own threads meanwhile.
  sigwait(&stopSignals, &signal);
  // Stops the server while the services and the store are still alive, and before the last log
  // lines.
  server.reset();
  engine::log::Info("server stopped");
  engine::log::Flush();
  return 0;
}

int SetMaintenance(const Arguments& args) {
  // Equal answers mean that both or neither were given; the check on the times below works the
  // same way.
  if (args.Has("--on") == args.Has("--off")) throw UsageError("give exactly one of --on and --off");
  if (args.Has("--begin") != args.Has("--end")) throw UsageError("give --begin and --end together");
  MaintenanceWindow window;
  window.appId = Number(args.Get("--app"), "--app");
  window.state = args.Has("--on");
  // Without the times, the window keeps the defaults of MaintenanceWindow.
  if (args.Has("--begin")) {
    window.beginAt = Time(args.Get("--begin"));
    window.endAt = Time(args.Get("--end"));
    // An end equal to the beginning is accepted.
    if (window.endAt < window.beginAt) throw UsageError("--end is before --begin");
  }
  // Opened only after the arguments have passed, so a mistake in them does not touch the store.
  Storage storage = OpenStorage(args, false);
  Maintenance(*storage.database).Set(window);
  engine::log::Info("maintenance for app {} is {}", window.appId, window.state ? "on" : "off");
  return 0;
}

int ListInquiries(const Arguments& args) {
  Storage storage = OpenStorage(args, false);
  for (const StoredInquiry& stored : Inquiries(*storage.database).All()) {
    // The ordered type prints the keys as listed here instead of sorting them. `member_id` is the
    // device id padded with zeros to eight digits: 42 gives "00000042", and a longer id is printed
    // whole.
    nlohmann::ordered_json line = {{"id", stored.id},
                                   {"app_id", stored.inquiry.appId},
                                   {"from", stored.inquiry.from},
                                   {"name", stored.inquiry.name},
                                   {"title", stored.inquiry.subject},
                                   {"str", stored.inquiry.message},
                                   {"device_id", stored.deviceId},
                                   {"member_id", fmt::format("{:08}", stored.deviceId)},
                                   {"time", stored.createdAt}};
    // dump() without an indent escapes line breaks inside a message, so one inquiry stays on one
    // line.
    std::printf("%s\n", line.dump().c_str());
  }
  return 0;
}

// The list given to Parse names the command's switches; an option missing from it takes the next
// argument as its value.
int Run(const std::string& command, int argc, char** argv) {
  if (command == "serve") return Serve(Arguments::Parse(argc, argv, {"--quiet"}));
  if (command == "import") {
    Arguments args = Arguments::Parse(argc, argv, {});
    if (args.plain.size() != 1) throw UsageError("import takes one content folder");
    Storage storage = OpenStorage(args, true);
    Import(storage, args.plain[0]);
    return 0;
  }
  if (command == "maintenance") return SetMaintenance(Arguments::Parse(argc, argv, {"--on", "--off"}));
  if (command == "inquiries") return ListInquiries(Arguments::Parse(argc, argv, {}));
  throw UsageError(command.empty() ? "give a command" : "unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  // Without a command this is empty, which Run turns into a UsageError.
  std::string command = argc > 1 ? argv[1] : "";
  // The first matching handler wins, so the one for std::exception has to stay last, or the store
  // errors would return 1 instead of 2.
  try {
    return Run(command, argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tessera-server: %s\n%s", e.what(), kUsage);
    return 2;
  } catch (const DatabaseUnavailable& e) {
    // Said on stderr too: the operator starting it needs to see why it stopped.
    engine::log::SetConsole(true);
    engine::log::Error("tessera-server {}: the store cannot be reached: {}", command, e.what());
    return 2;
  } catch (const SchemaTooNew& e) {
    // Serve turns the console off when it logs to a file.
    engine::log::SetConsole(true);
    engine::log::Error("tessera-server {}: {}; refusing to start", command, e.what());
    return 2;
  } catch (const std::exception& e) {
    engine::log::Error("tessera-server {}: {}", command, e.what());
    return 1;
  }
}
