/*
 * Drives a PostgreSQL server for tests through a shell script, with a state directory as the link
 * between them: the script is given the directory, and the port is read back from a file in it.
 * Shared adopts a cluster that already answers or starts one, and _owned decides whether the
 * destructor takes it down. Connection addresses are put together from the port read last.
 */
#include "server/testing/postgres_cluster.h"

#include <pqxx/pqxx>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace Tessera::Testing {
namespace {

namespace fs = std::filesystem;

const char* const kScript = TESSERA_PRIVATE_POSTGRES_SCRIPT;

int RunScript(const std::vector<std::string>& arguments, bool quiet = false) {
  std::vector<std::string> all = {"/bin/bash", kScript};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // argv points into the strings of all, so all must not change from here on.
  std::vector<char*> argv;
  for (auto& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The address goes to the state file; keep the test's output clean.
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    if (quiet && freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // -1 stands for a script ended by a signal; 127 is also what the child returns when redirecting
  // or exec fails.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool Answers(const std::string& address) {
  try {
    pqxx::connection connection(address + "?connect_timeout=2");
    return connection.is_open();
  } catch (const std::exception&) {
    return false;
  }
}

fs::path TemporaryDirectory() {
  std::string pattern = (fs::temp_directory_path() / "tessera-pg-state-XXXXXX").string();
  // mkdtemp writes the final name over the X's in the string itself, so pattern holds the real
  // path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  return pattern;
}

}  // namespace

bool PostgresCluster::Installed() { return RunScript({"installed"}, true) == 0; }

PostgresCluster* PostgresCluster::Shared() {
  static std::unique_ptr<PostgresCluster> shared = []() -> std::unique_ptr<PostgresCluster> {
    if (!Installed()) return nullptr;
    const char* state = std::getenv("TESSERA_POSTGRES_STATE");
    // A state directory whose server does not answer is passed over, and a cluster for this
    // process is started instead.
    if (state && Answers(ReadLine(fs::path(state) / "address"))) {
      // make_unique cannot reach the private constructor, hence the plain new.
      return std::unique_ptr<PostgresCluster>(new PostgresCluster(Adopted{}, state));
    }
    return std::make_unique<PostgresCluster>();
  }();
  return shared.get();
}

PostgresCluster::PostgresCluster() : _state(TemporaryDirectory()) { Start(); }

PostgresCluster::PostgresCluster(Adopted, fs::path state) : _state(std::move(state)), _owned(false) {
  _port = ReadLine(_state / "port");
}

PostgresCluster::~PostgresCluster() {
  if (!_owned) return;
  RunScript({"destroy", _state.string()}, true);
  std::error_code ignored;
  fs::remove_all(_state, ignored);
}

void PostgresCluster::Start() {
  if (RunScript({"start", _state.string()}) != 0) throw std::runtime_error("the private PostgreSQL did not start");
  _port = ReadLine(_state / "port");
}

void PostgresCluster::Stop() { RunScript({"stop", _state.string()}); }

std::string PostgresCluster::Address(const std::string& database) const {
  return "postgresql://tessera@127.0.0.1:" + _port + "/" + database;
}

std::string PostgresCluster::NewDatabase() {
  static std::atomic<int> counter{0};
  std::string name = "test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  pqxx::connection admin(Address("postgres"));
  // CREATE DATABASE cannot run inside a transaction block. In the name, the process id keeps test
  // programs on one cluster apart and the counter keeps calls within a program apart: test_4242_0,
  // then test_4242_1.
  pqxx::nontransaction(admin).exec("CREATE DATABASE " + name);
  return Address(name);
}

}  // namespace Tessera::Testing
