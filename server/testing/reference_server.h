#pragma once
// Runs the real tessera-server binary for network tests: a child process with
// a fresh temporary data directory, the demo content (or a given content
// folder) imported, listening on a free port of 127.0.0.1. The process is
// stopped and the directory removed when the object goes. The store is an
// SQLite file in the data directory unless a PostgreSQL address is given.
// Registrations are not rate limited (every test client comes from one
// address) unless the arguments say otherwise.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Tessera::Testing {

struct ReferenceServerOptions {
  std::filesystem::path content;  // empty: the demo content of the repository
  std::string database;           // empty: SQLite in the data directory
  std::vector<std::string> arguments;  // more "serve" arguments
  bool import = true;  // false: serve the store as it is (another instance imported)
};

class ReferenceServer {
 public:
  // Serves the demo content of the repository.
  ReferenceServer();
  explicit ReferenceServer(const std::filesystem::path& contentFolder);
  explicit ReferenceServer(ReferenceServerOptions options);
  ~ReferenceServer();
  ReferenceServer(const ReferenceServer&) = delete;
  ReferenceServer& operator=(const ReferenceServer&) = delete;

  // The app's configuration values for this server: ApiUrl, ApiVer, MonitorUrl.
  std::string ApiUrl() const;      // "http://127.0.0.1:PORT/api/"
  std::string ApiVer() const;      // "v1"
  std::string MonitorUrl() const;  // "http://127.0.0.1:PORT/status"
  // ApiUrl + ApiVer, the root every endpoint path is appended to.
  std::string ApiRoot() const;
  int Port() const { return _port; }
  const std::filesystem::path& DataDirectory() const { return _data; }
  // The store's address: the SQLite file or the PostgreSQL database.
  std::string DatabaseAddress() const;
  // The arguments that name this server's store to a tessera-server command.
  std::vector<std::string> StoreArguments() const;
  int ProcessId() const { return _pid; }
  // Everything the server logged so far (one line per request, among others).
  std::string LogText() const;

  // What the status monitor reports for `appId` (times in Unix seconds, 0 = none).
  void SetMaintenance(std::int64_t appId, bool on, std::int64_t beginAt = 0, std::int64_t endAt = 0);
  // Stops the process: requests are refused until Restart().
  void Stop();
  // Starts it again on the same port with the same data.
  void Restart();
  bool IsRunning() const { return _pid > 0; }

 private:
  void Start(const std::vector<std::string>& extraArguments);
  void WaitUntilAnswering();
  std::filesystem::path LogPath() const;

  std::filesystem::path _data;
  ReferenceServerOptions _options;
  int _port = 0;
  int _pid = -1;
};

// Runs tessera-server with these arguments and waits; returns its exit code.
// Its standard output goes to `output`, its standard error to `errors`, when given.
int RunServerCommand(const std::vector<std::string>& arguments, std::string* output = nullptr,
                     std::string* errors = nullptr);
// Starts tessera-server with these arguments and returns its process id at once.
int SpawnServerCommand(const std::vector<std::string>& arguments);

// Raises this process's limit of open descriptors towards `wanted` (at most
// to the hard limit) for tests that hold many connections; the limit now.
std::size_t RaiseDescriptorLimit(std::size_t wanted);

}  // namespace Tessera::Testing
