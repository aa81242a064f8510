// tessera-server: the reference content server and status monitor.
//
//   tessera-server serve --data DIR [--listen HOST:PORT] [--content FOLDER] [--threads N]
//                        [--api-prefix /api/] [--api-version v1] [--monitor-path /status]
//                        [--log-file FILE] [--quiet]
//   tessera-server import FOLDER --data DIR
//   tessera-server maintenance --data DIR --app ID --on|--off [--begin T --end T]
//
// --quiet leaves out the line per request; --log-file sends the log to FILE instead of stderr.
// T is seconds since the Unix epoch or "yyyy-MM-dd HH:mm:ss" (UTC).

#include "server/clock.h"
#include "server/content_import.h"
#include "server/database.h"
#include "server/http_api.h"
#include "platform/log.h"

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <pthread.h>
#include <sys/socket.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Tessera::Server;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "--name value" options, "--flag" switches and plain arguments.
struct Arguments {
  std::vector<std::string> plain;
  std::map<std::string, std::string> options;

  static Arguments Parse(int argc, char** argv, const std::vector<std::string>& switches) {
    Arguments args;
    for (int i = 2; i < argc; ++i) {
      std::string arg = argv[i];
      if (arg.rfind("--", 0) != 0) {
        args.plain.push_back(arg);
      } else if (std::find(switches.begin(), switches.end(), arg) != switches.end()) {
        args.options[arg] = "";
      } else if (i + 1 < argc) {
        args.options[arg] = argv[++i];
      } else {
        throw UsageError(arg + " needs a value");
      }
    }
    return args;
  }

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::string Get(const std::string& name, std::optional<std::string> fallback = std::nullopt) const {
    auto it = options.find(name);
    if (it != options.end()) return it->second;
    if (!fallback) throw UsageError(name + " is required");
    return *fallback;
  }
};

std::int64_t Number(const std::string& text, const std::string& what) {
  try {
    std::size_t used = 0;
    long long value = std::stoll(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(what + " must be a number, not \"" + text + "\"");
}

std::int64_t Time(const std::string& text) {
  if (auto stamp = ParseTimestamp(text)) return *stamp;
  return Number(text, "a time");
}

struct DataDirectory {
  explicit DataDirectory(const fs::path& root) : storage(root / "storage") {
    fs::create_directories(storage);
    database = std::make_unique<Database>(root / "tessera.sqlite3");
  }
  fs::path storage;
  std::unique_ptr<Database> database;
};

void Import(DataDirectory& data, const fs::path& folder) {
  ImportSummary summary = ImportContent(*data.database, data.storage, folder);
  std::string counts;
  for (const auto& [section, count] : summary.itemsPerSection) counts += " " + section + "=" + std::to_string(count);
  engine::log::Info("imported {}:{} files={}", folder.string(), counts, summary.files);
}

int Serve(const Arguments& args) {
  if (args.Has("--log-file")) {
    engine::log::SetFile(args.Get("--log-file"));
    engine::log::SetConsole(false);
  }
  DataDirectory data(args.Get("--data"));
  if (args.Has("--content")) Import(data, args.Get("--content"));

  std::string listen = args.Get("--listen", "127.0.0.1:8080");
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) throw UsageError("--listen takes HOST:PORT");
  std::string host = listen.substr(0, colon);
  int port = static_cast<int>(Number(listen.substr(colon + 1), "the port"));
  auto threads = static_cast<std::size_t>(Number(args.Get("--threads", "32"), "--threads"));

  ApiOptions options;
  options.apiPrefix = args.Get("--api-prefix", options.apiPrefix);
  options.apiVersion = args.Get("--api-version", options.apiVersion);
  options.monitorPath = args.Get("--monitor-path", options.monitorPath);
  options.accessLog = !args.Has("--quiet");

  // Signals are taken by one thread that stops the server; block them before the pool starts.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_keep_alive_max_count(1000);
  // Each kept-alive connection holds a worker thread while it idles: let idle
  // ones go after a second so that a burst of new connections is not starved.
  server.set_keep_alive_timeout(1);
  // Headers and body go out in separate writes; without this, Nagle and delayed ACKs stall each answer.
  server.set_tcp_nodelay(true);
  // Room for a whole picture or movie chunk in one send; accepted sockets inherit it.
  // The listening socket is kept for the backlog below.
  int listening = -1;
  server.set_socket_options([&listening](int socket) {
    httplib::default_socket_options(socket);
    int bytes = 4 << 20;
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    listening = socket;
  });
  Services services(*data.database, data.storage);
  auto api = MountApi(server, services, options);

  if (port == 0) {
    port = server.bind_to_any_port(host);
  } else if (!server.bind_to_port(host, port)) {
    port = -1;
  }
  if (port <= 0) {
    engine::log::Error("cannot listen on {}", listen);
    return 1;
  }
  // The library listens with a backlog of 5: a burst of new connections
  // overflows it and clients see connections dropped. Linux takes a second
  // listen() on the bound socket as the new backlog.
  if (::listen(listening, SOMAXCONN) != 0) engine::log::Warning("cannot raise the listen backlog");
  // The test harness reads this line to learn the port.
  std::printf("listening on http://%s:%d/\n", host.c_str(), port);
  std::fflush(stdout);
  engine::log::Info("API at http://{}:{}{}{}, status monitor at http://{}:{}{}", host, port, options.apiPrefix,
                    options.apiVersion, host, port, options.monitorPath);

  std::thread stopper([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  stopper.detach();
  bool ok = server.listen_after_bind();
  engine::log::Info("server stopped");
  engine::log::Flush();
  return ok ? 0 : 1;
}

int SetMaintenance(const Arguments& args) {
  if (args.Has("--on") == args.Has("--off")) throw UsageError("give exactly one of --on and --off");
  if (args.Has("--begin") != args.Has("--end")) throw UsageError("give --begin and --end together");
  MaintenanceWindow window;
  window.appId = Number(args.Get("--app"), "--app");
  window.state = args.Has("--on");
  if (args.Has("--begin")) {
    window.beginAt = Time(args.Get("--begin"));
    window.endAt = Time(args.Get("--end"));
    if (window.endAt < window.beginAt) throw UsageError("--end is before --begin");
  }
  DataDirectory data(args.Get("--data"));
  Maintenance(*data.database).Set(window);
  engine::log::Info("maintenance for app {} is {}", window.appId, window.state ? "on" : "off");
  return 0;
}

constexpr const char* kUsage =
    "usage:\n"
    "  tessera-server serve --data DIR [--listen HOST:PORT] [--content FOLDER] [--threads N]\n"
    "                       [--api-prefix /api/] [--api-version v1] [--monitor-path /status]\n"
    "                       [--log-file FILE] [--quiet]\n"
    "  tessera-server import FOLDER --data DIR\n"
    "  tessera-server maintenance --data DIR --app ID --on|--off [--begin T --end T]\n";

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "serve") return Serve(Arguments::Parse(argc, argv, {"--quiet"}));
    if (command == "import") {
      Arguments args = Arguments::Parse(argc, argv, {});
      if (args.plain.size() != 1) throw UsageError("import takes one content folder");
      DataDirectory data(args.Get("--data"));
      Import(data, args.plain[0]);
      return 0;
    }
    if (command == "maintenance") return SetMaintenance(Arguments::Parse(argc, argv, {"--on", "--off"}));
    std::fputs(kUsage, stderr);
    return 2;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tessera-server: %s\n%s", e.what(), kUsage);
    return 2;
  } catch (const std::exception& e) {
    engine::log::Error("tessera-server {}: {}", command, e.what());
    return 1;
  }
}
