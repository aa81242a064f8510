// The server binary facing a store it cannot use, a lost object file and an
// import cut off half-way, on each store: clear messages and exit code 2 at
// start, 404 for a missing object, nothing of an unfinished import visible,
// and never a password in any output.

#include "server/content.h"
#include "server/crypto.h"
#include "server/database.h"
#include "server/object_store.h"
#include "server/testing/postgres_cluster.h"
#include "server/testing/reference_server.h"
#include "server/testing/test_helpers.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using Tessera::Testing::TempDir;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Tessera::Testing::PostgresCluster;
using Tessera::Testing::ReferenceServer;
using Tessera::Testing::ReferenceServerOptions;
using Tessera::Testing::RunServerCommand;
using Tessera::Server::ObjectPath;
using namespace std::chrono_literals;

const fs::path kFixture = fs::path(TESSERA_SOURCE_DIR) / "tests/server/fixture";
constexpr const char* kPassword = "S3CRET-PW";


std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Each test runs on SQLite and on a fresh PostgreSQL database.
class Commands : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      cluster = PostgresCluster::Shared();
      if (!cluster) GTEST_SKIP() << "PostgreSQL is not installed";
    }
  }
  bool OnPostgres() const { return GetParam() == "postgresql"; }
  ReferenceServerOptions Options(std::vector<std::string> arguments = {}) {
    return {.content = kFixture, .database = OnPostgres() ? cluster->NewDatabase() : "", .arguments = arguments};
  }

  PostgresCluster* cluster = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Stores, Commands, ::testing::Values("sqlite", "postgresql"));

// An unreachable store ends every command at once with exit code 2 and a
// message naming the store, its password left out; serve never listens.
TEST(StoreAtStart, AnUnreachableStoreEndsEveryCommandWithCode2AndNoPassword) {
  TempDir dir;
  // Port 1 on this machine refuses connections; a file under a plain file cannot be opened.
  fs::path notADirectory = dir.path() / "file";
  std::ofstream(notADirectory) << "x";
  struct Case {
    std::string address;
    std::string named;  // what the message calls the store
  };
  for (const Case& c : {Case{std::string("postgresql://tessera:") + kPassword + "@127.0.0.1:1/tessera",
                             "postgresql://tessera:***@127.0.0.1:1/tessera"},
                        Case{(notADirectory / "store.sqlite3").string(), (notADirectory / "store.sqlite3").string()}}) {
    const std::vector<std::string> store = {"--database", c.address, "--objects", (dir.path() / "objects").string()};
    fs::path log = dir.path() / "server.log";
    for (const auto& command : std::vector<std::vector<std::string>>{
             Joined({"serve", "--listen", "127.0.0.1:0", "--log-file", log.string()}, store),
             Joined({"import", kFixture.string()}, store), Joined({"maintenance", "--app", "1", "--on"}, store),
             Joined({"inquiries"}, store)}) {
      SCOPED_TRACE(command[0] + " on " + c.named);
      std::string output, errors;
      EXPECT_EQ(RunServerCommand(command, &output, &errors), 2);
      EXPECT_EQ(output.find("listening"), std::string::npos) << output;
      EXPECT_NE(errors.find("the store cannot be reached"), std::string::npos) << errors;
      EXPECT_NE(errors.find(c.named), std::string::npos) << errors;
      for (const std::string& text : {output, errors, ReadFile(log)}) {
        EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
      }
    }
  }
}

// The password of a reachable store (trust ignores it) never reaches the
// log either, while the server runs and answers.
TEST(StoreAtStart, APasswordInTheAddressNeverReachesTheLog) {
  auto* cluster = PostgresCluster::Shared();
  if (!cluster) GTEST_SKIP() << "PostgreSQL is not installed";
  std::string address = cluster->NewDatabase();
  address.replace(address.find("tessera@"), 8, std::string("tessera:") + kPassword + "@");
  ReferenceServer server(ReferenceServerOptions{.content = kFixture, .database = address});
  httplib::Client client("127.0.0.1", server.Port());
  EXPECT_EQ(client.Get("/healthz")->status, 200);
  EXPECT_EQ(client.Get("/status")->status, 200);
  server.Stop();
  std::string log = server.LogText();
  EXPECT_NE(log.find("tessera:***@127.0.0.1"), std::string::npos) << log;
  EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
}

TEST_P(Commands, AStoreFromANewerServerIsRefusedAtStart) {
  ReferenceServer server(Options());
  server.Stop();
  {
    auto database = Tessera::Server::Database::Open(server.DatabaseAddress());
    database->Acquire().Connection().RunScript(OnPostgres() ? "UPDATE schema_version SET version = 99"
                                                            : "PRAGMA user_version = 99");
  }
  std::string output, errors;
  EXPECT_EQ(RunServerCommand(Joined({"serve", "--listen", "127.0.0.1:0"}, server.StoreArguments()), &output, &errors), 2);
  EXPECT_EQ(output.find("listening"), std::string::npos);
  EXPECT_NE(errors.find("schema version 99, newer than this server knows"), std::string::npos) << errors;
  EXPECT_NE(errors.find("refusing to start"), std::string::npos) << errors;
}

TEST_P(Commands, AMissingObjectFileIs404AndALogLineNot500) {
  ReferenceServer server(Options());
  httplib::Client client("127.0.0.1", server.Port());
  auto registered = client.Post("/api/v1/users/device_identifier",
                                httplib::Params{{"device_type", "other"}, {"device_token", ""}, {"fernet_token", ""},
                                                {"app_id", "1"}, {"app_version", "2.0.4"}});
  httplib::Headers headers = {{"Authorization", "Bearer " + Json::parse(registered->body)["fernet_token"].get<std::string>()},
                              {"Filepath", "fx/news/1/index.md"}};
  ASSERT_EQ(client.Get("/api/v1/apps/download", headers)->status, 200);
  fs::remove(ObjectPath(server.DataDirectory() / "storage" / "objects",
                        Tessera::Server::Sha256Hex(ReadFile(kFixture / "news/1/index.md"))));
  auto res = client.Get("/api/v1/apps/download", headers);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(Json::parse(res->body)["error"], "no such file");
  server.Stop();
  EXPECT_NE(server.LogText().find("stored object missing for fx/news/1/index.md"), std::string::npos);
}

// An import killed once every object of the new content is written and its
// transaction waits for the store (held by the test) leaves nothing of it
// visible; the next import goes through and removes its orphaned objects.
TEST_P(Commands, AnImportCutOffHalfWayLeavesNothingOfItVisible) {
  ReferenceServer server(Options());
  auto database = Tessera::Server::Database::Open(server.DatabaseAddress());
  auto records = [&] {
    std::string records;
    for (const auto& row : database->Acquire().Run("SELECT record FROM items ORDER BY section, position").rows) {
      records += row.Text(0) + "\n";
    }
    return records;
  };
  const std::string before = records();
  TempDir dir;
  fs::path content = dir.path() / "content";
  fs::copy(kFixture, content, fs::copy_options::recursive);
  const std::string revised = "# Revised while the store was held\n";
  std::ofstream(content / "news/1/index.md", std::ios::trunc) << revised;
  fs::path objects = server.DataDirectory() / "storage" / "objects";
  fs::path revisedObject = ObjectPath(objects, Tessera::Server::Sha256Hex(revised));

  // The test holds the write lock: the import's transaction has to wait for it.
  std::optional<Tessera::Server::Database::Lease> holding;
  std::unique_ptr<pqxx::connection> watching;
  holding.emplace(database->Acquire());
  holding->Connection().Begin();
  if (OnPostgres()) {
    holding->Connection().RunScript("LOCK TABLE items IN ACCESS EXCLUSIVE MODE");
    watching = std::make_unique<pqxx::connection>(server.DatabaseAddress());
  }
  int pid = Tessera::Testing::SpawnServerCommand(Joined({"import", content.string()}, server.StoreArguments()));
  auto deadline = std::chrono::steady_clock::now() + 30s;
  auto waiting = [&] {
    if (!watching) return fs::exists(revisedObject);
    // PostgreSQL tells when the import's transaction waits for the lock.
    return pqxx::nontransaction(*watching)
               .exec("SELECT 1 FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()")
               .size() > 0;
  };
  while (!waiting() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(revisedObject)) << "the import writes its objects first";
  // SQLite's writer waits five seconds for the lock; it is well inside its transaction's start by now.
  if (!watching) std::this_thread::sleep_for(200ms);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended before it was cut off";
  holding->Connection().Rollback();
  holding.reset();

  EXPECT_EQ(records(), before);
  Tessera::Server::Content reader(*database, objects);
  auto file = reader.PublishedFile("fx/news/1/index.md", 1800000000);
  ASSERT_TRUE(file);
  EXPECT_EQ(ReadFile(file->object), ReadFile(kFixture / "news/1/index.md"));

  EXPECT_EQ(RunServerCommand(Joined({"import", content.string()}, server.StoreArguments())), 0);
  file = reader.PublishedFile("fx/news/1/index.md", 1800000000);
  EXPECT_EQ(ReadFile(file->object), revised);
  EXPECT_FALSE(fs::exists(ObjectPath(objects, Tessera::Server::Sha256Hex(ReadFile(kFixture / "news/1/index.md")))))
      << "the replaced object is removed";
}

}  // namespace
