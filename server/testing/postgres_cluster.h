#pragma once
// A private PostgreSQL server for tests (server/deploy/private-postgres.sh):
// its own cluster on a free port of 127.0.0.1. Tests take a fresh database of
// it each, so that one cluster serves a whole test run.

#include <filesystem>
#include <memory>
#include <string>

namespace Tessera::Testing {

class PostgresCluster {
 public:
  // Whether PostgreSQL's programs are installed on this machine.
  static bool Installed();

  // The cluster of this test run: the one the test runner started for every
  // test (its address in TESSERA_POSTGRES_STATE), or else one started for this
  // process alone and removed at its exit. Null when PostgreSQL is not
  // installed; throws when it is installed and does not start.
  static PostgresCluster* Shared();

  // Starts a cluster of its own in a new temporary directory; removed when the object goes.
  PostgresCluster();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // A new, empty database on this cluster, by its address.
  std::string NewDatabase();
  // postgresql://tessera@127.0.0.1:PORT/NAME
  std::string Address(const std::string& database) const;

  // Stops and starts the server again (same port, same data), for restarts under load.
  void Stop();
  void Start();

 private:
  struct Adopted {};
  PostgresCluster(Adopted, std::filesystem::path state);

  std::filesystem::path _state;
  std::string _port;
  bool _owned = true;
};

}  // namespace Tessera::Testing
