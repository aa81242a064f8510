/*
 * Runs the real server binary as a child process for tests, with its data in a temporary
 * directory. Start builds the command line, spawns the child, learns the port from its standard
 * output and returns once /status answers; Stop ends and reaps the child, and Restart does both on
 * the same port and data. One-off commands such as maintenance run as further processes, given the
 * same store arguments as the server. _pid is positive only while there is a child to stop, and
 * the URLs depend on the _port that Start found.
 */
#include "server/testing/reference_server.h"

#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace Tessera::Testing {
namespace {

namespace fs = std::filesystem;

std::vector<char*> Argv(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts the binary; its stdout and stderr go to these descriptors when given.
int Spawn(std::vector<std::string> arguments, int stdoutFd, int stderrFd = -1) {
  // arguments is this function's own copy, so the pointers taken from it stay good until exec. The
  // binary's path becomes argv[0].
  arguments.insert(arguments.begin(), TESSERA_SERVER_BINARY);
  auto argv = Argv(arguments);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The pipes are opened close-on-exec; the copy dup2 makes is not, so the child keeps just its
    // standard streams.
    if (stdoutFd >= 0) dup2(stdoutFd, STDOUT_FILENO);
    if (stderrFd >= 0) dup2(stderrFd, STDERR_FILENO);
    execv(argv[0], argv.data());
    // Reached only when exec fails. _exit ends the child without running the test program's exit
    // handlers or flushing its buffers a second time.
    _exit(127);
  }
  return pid;
}

// Everything `fd` delivers until its writer closes it.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// Reads the "listening on http://HOST:PORT/" line the server prints once bound.
int ReadPort(int fd, int pid) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waiting in steps of 100 ms lets the loop notice a child that died without printing.
    if (poll(&p, 1, 100) > 0) {
      char buffer[256];
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
      auto start = text.find("listening on http://");
      auto end = text.find('\n', start == std::string::npos ? 0 : start);
      if (start != std::string::npos && end != std::string::npos) {
        std::string address = text.substr(start, end - start);
        return std::atoi(address.substr(address.rfind(':') + 1).c_str());
      }
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
  }
  throw std::runtime_error("tessera-server did not start: " + text);
}

}  // namespace

ReferenceServer::ReferenceServer() : ReferenceServer(ReferenceServerOptions{}) {}

ReferenceServer::ReferenceServer(const fs::path& contentFolder)
    : ReferenceServer(ReferenceServerOptions{.content = contentFolder}) {}

ReferenceServer::ReferenceServer(ReferenceServerOptions options) : _options(std::move(options)) {
  if (_options.content.empty()) _options.content = TESSERA_SERVER_DEMO_CONTENT;
  std::string pattern = (fs::temp_directory_path() / "tessera-server-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  _data = pattern;
  // Port 0 lets the system pick a free port, so servers of parallel tests do not collide.
  std::vector<std::string> arguments = {"--listen", "127.0.0.1:0"};
  // The content folder is named for this first start only; Restart does not pass it again.
  if (_options.import) arguments.insert(arguments.end(), {"--content", _options.content.string()});
  Start(arguments);
}

ReferenceServer::~ReferenceServer() {
  Stop();
  std::error_code ignored;
  fs::remove_all(_data, ignored);
}

std::filesystem::path ReferenceServer::LogPath() const { return _data / "server.log"; }

std::string ReferenceServer::LogText() const {
  std::ifstream in(LogPath());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReferenceServer::ApiUrl() const { return "http://127.0.0.1:" + std::to_string(_port) + "/api/"; }
std::string ReferenceServer::ApiVer() const { return "v1"; }
std::string ReferenceServer::ApiRoot() const { return ApiUrl() + ApiVer(); }
std::string ReferenceServer::MonitorUrl() const { return "http://127.0.0.1:" + std::to_string(_port) + "/status"; }

std::string ReferenceServer::DatabaseAddress() const {
  return _options.database.empty() ? (_data / "tessera.sqlite3").string() : _options.database;
}

// Used for serving and for maintenance alike, so that both work on the same store.
std::vector<std::string> ReferenceServer::StoreArguments() const {
  std::vector<std::string> arguments = {"--data", _data.string()};
  if (!_options.database.empty()) arguments.insert(arguments.end(), {"--database", _options.database});
  return arguments;
}

void ReferenceServer::Start(const std::vector<std::string>& extraArguments) {
  std::vector<std::string> arguments = {"serve"};
  for (auto& argument : StoreArguments()) arguments.push_back(std::move(argument));
  arguments.insert(arguments.end(), {"--threads", "16", "--log-file", LogPath().string(), "--register-rate", "0"});
  // The test's own arguments come after the defaults, and those of the single start come last.
  arguments.insert(arguments.end(), _options.arguments.begin(), _options.arguments.end());
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  _pid = Spawn(arguments, pipeFds[1]);
  // With the parent's write end closed, the child holds the last one, so its exit shows as end of
  // file in ReadPort.
  close(pipeFds[1]);
  try {
    _port = ReadPort(pipeFds[0], _pid);
  } catch (...) {
    close(pipeFds[0]);
    // After a timeout the child may still be running, so it is stopped before the error goes on.
    Stop();
    throw;
  }
  close(pipeFds[0]);
  WaitUntilAnswering();
}

void ReferenceServer::WaitUntilAnswering() {
  httplib::Client client("127.0.0.1", _port);
  client.set_connection_timeout(1);
  // With 50 ms between tries, a server that refuses at once gets about 10 seconds.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (auto res = client.Get("/status"); res && res->status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("tessera-server does not answer on port " + std::to_string(_port));
}

void ReferenceServer::Stop() {
  // Besides making a second Stop harmless, this keeps kill from being called with 0 or -1, which
  // would signal the whole process group or every process it may reach.
  if (_pid <= 0) return;
  kill(_pid, SIGTERM);
  // 100 rounds of 50 ms give the server about 5 seconds to end by itself before it is killed.
  for (int waited = 0; waited < 100; ++waited) {
    if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
      _pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(_pid, SIGKILL);
  waitpid(_pid, nullptr, 0);
  _pid = -1;
}

void ReferenceServer::Restart() {
  Stop();
  // Stop leaves _port as it was, so URLs handed out earlier still hold.
  Start({"--listen", "127.0.0.1:" + std::to_string(_port)});
}

void ReferenceServer::SetMaintenance(std::int64_t appId, bool on, std::int64_t beginAt, std::int64_t endAt) {
  std::vector<std::string> arguments = {"maintenance"};
  for (auto& argument : StoreArguments()) arguments.push_back(std::move(argument));
  arguments.insert(arguments.end(), {"--app", std::to_string(appId), on ? "--on" : "--off"});
  // One time above 0 is enough to send both, the other then as 0; with neither set, both options
  // are left out.
  if (beginAt > 0 || endAt > 0) {
    arguments.insert(arguments.end(), {"--begin", std::to_string(beginAt), "--end", std::to_string(endAt)});
  }
  if (RunServerCommand(arguments) != 0) throw std::runtime_error("tessera-server maintenance failed");
}

int RunServerCommand(const std::vector<std::string>& arguments, std::string* output, std::string* errors) {
  // Standard error goes to a file, so that neither pipe can fill up while the other is read.
  int outPipe[2] = {-1, -1};
  if (output && pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::string errorPath = (fs::temp_directory_path() / "tessera-server-stderr-XXXXXX").string();
  int errorFd = errors ? mkostemp(errorPath.data(), O_CLOEXEC) : -1;
  // Without output, outPipe[1] is still -1 and the child writes to the test's own standard output.
  int pid = Spawn(arguments, outPipe[1], errorFd);
  if (output) {
    // ReadAll ends only when every write end is closed, so the parent's must go first. The pipe is
    // read before waitpid because a child blocked on a full pipe would never exit.
    close(outPipe[1]);
    *output = ReadAll(outPipe[0]);
    close(outPipe[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (errors) {
    // The child wrote through a copy of this descriptor and the two share one file position, which
    // now stands at the end.
    lseek(errorFd, 0, SEEK_SET);
    *errors = ReadAll(errorFd);
    close(errorFd);
    unlink(errorPath.c_str());
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the process id without waiting; the caller has to reap the child.
int SpawnServerCommand(const std::vector<std::string>& arguments) { return Spawn(arguments, -1); }

std::size_t RaiseDescriptorLimit(std::size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < wanted) {
    // The soft limit can rise only to the hard one: wanting 10000 with a hard limit of 4096 gives
    // 4096. It is read back afterwards, so the caller gets the limit in force and must compare it
    // with what it wanted.
    limit.rlim_cur = std::min<rlim_t>(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur;
}

}  // namespace Tessera::Testing
