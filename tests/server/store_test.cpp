// The server's store below HTTP, on each backend: import (all or nothing,
// stable file ids), credential lifetimes, the rules that hold across server
// instances (a key spent once, a token renewing one device), migrations, and
// the path and time checks.

#include "server/clock.h"
#include "server/content.h"
#include "server/content_import.h"
#include "server/database.h"
#include "server/devices.h"
#include "server/streams.h"
#include "server/testing/postgres_cluster.h"
#include "server/testing/test_helpers.h"
#include "server/tickets.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace {

using Tessera::Testing::RunAtOnce;
using Tessera::Testing::TempDir;
namespace fs = std::filesystem;
using namespace Tessera::Server;

const fs::path kFixture = fs::path(TESSERA_SOURCE_DIR) / "tests/server/fixture";
constexpr std::int64_t kNow = 1800000000;  // 2027-01-15


void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}


// The fixture runs each test on SQLite and on a fresh PostgreSQL database.
class Store : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      auto* cluster = Tessera::Testing::PostgresCluster::Shared();
      if (!cluster) GTEST_SKIP() << "PostgreSQL is not installed";
      address = cluster->NewDatabase();
    } else {
      address = (dir.path() / "store.sqlite3").string();
    }
    database = Database::Open(address);
    content = std::make_unique<Content>(*database, objects);
  }

  // A copy of the fixture content that a test may change.
  fs::path CopyFixture() {
    fs::path copy = dir.path() / "content";
    fs::remove_all(copy);
    fs::copy(kFixture, copy, fs::copy_options::recursive);
    return copy;
  }
  ImportSummary Import(const fs::path& folder) { return ImportContent(*database, objects, folder); }
  nlohmann::json List(const char* section) { return nlohmann::json::parse(content->ListJson(section, kNow)); }
  // A device row for keys and forms to belong to.
  void AddDevice() {
    database->Acquire().Run(
        "INSERT INTO devices (id, token_hash, app_id, device_type, device_token, app_version, transfer_id, "
        "created_at, updated_at) VALUES (1, 'h', 1, 'other', '', '2.0.4', 't', 0, 0)");
  }

  TempDir dir;
  fs::path objects = dir.path() / "objects";
  std::string address;
  std::unique_ptr<Database> database;
  std::unique_ptr<Content> content;
};

INSTANTIATE_TEST_SUITE_P(Stores, Store, ::testing::Values("sqlite", "postgresql"));

TEST_P(Store, ImportCountsEverySectionOfTheFixture) {
  ImportSummary summary = Import(kFixture);
  std::map<std::string, int> expected = {{"events", 1}, {"gallery", 1}, {"movies", 2}, {"musics", 1}, {"news", 3}, {"columns", 1},
                                         {"novels", 1}, {"policies", 1}, {"tickets", 2}};
  EXPECT_EQ(summary.itemsPerSection, expected);
  EXPECT_EQ(summary.files, 22);
  EXPECT_EQ(List("news").size(), 2u) << "the scheduled item is held back";
  // A list built just before a scheduled item comes due is not reused after it.
  std::int64_t due = *ParseTimestamp("2099-01-01 00:00:00");
  EXPECT_EQ(nlohmann::json::parse(content->ListJson("news", due - 1)).size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(content->ListJson("news", due)).size(), 3u);
}

TEST_P(Store, AFailedImportLeavesTheStoreAsItWas) {
  Import(kFixture);
  std::string news = content->ListJson("news", kNow), movies = content->ListJson("movies", kNow);
  auto file = content->PublishedFile("fx/news/1/index.md", kNow);
  ASSERT_TRUE(file);

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> breakIt;
  };
  std::vector<Case> cases = {
      {"a song's audio file is missing", [](const fs::path& c) { fs::remove(c / "music/1/b.ogg"); }},
      {"a time stamp is malformed", [](const fs::path& c) { Write(c / "news/2/item.yml", "title: x\npublish_at: yesterday\n"); }},
      {"a manifest is not YAML", [](const fs::path& c) { Write(c / "columns/5/item.yml", "title: [unclosed\n"); }},
      {"a file name leaves the folder", [](const fs::path& c) {
         Write(c / "gallery/1/item.yml", "width: 1\nheight: 1\nimage: ../../site.yml\nthumb: thumb.png\npublish_at: \"2024-01-01 00:00:00\"\n");
       }},
      {"the playlist names a path", [](const fs::path& c) { Write(c / "movies/1/hls/index.m3u8", "#EXTM3U\n../../../site.yml\n"); }},
      {"two movies share an order", [](const fs::path& c) {
         Write(c / "movies/2/movie.yml", "title: t\npublishat: \"2024-01-01 00:00:00\"\norder: 1\nthumbnail: thumb.jpg\nvideo: clip.mp4\n");
       }},
      {"a ticket id is repeated", [](const fs::path& c) {
         Write(c / "tickets.yml", "- {id: 1, title: a, start_at: s, end_at: e, publish_at: \"2024-01-01 00:00:00\"}\n"
                                  "- {id: 1, title: b, start_at: s, end_at: e, publish_at: \"2024-01-01 00:00:00\"}\n");
       }},
      {"the site has no prefix", [](const fs::path& c) { Write(c / "site.yml", "app_id: 1\nname: x\n"); }},
      {"a folder name is not an id", [](const fs::path& c) { fs::create_directories(c / "news/latest"); }},
      {"a picture would take the markdown's place", [](const fs::path& c) { Write(c / "news/1/images/index.md", "x"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path copy = CopyFixture();
    Write(copy / "news/1/index.md", "# changed before the failure\n");
    c.breakIt(copy);
    EXPECT_THROW(Import(copy), ImportError);
    EXPECT_EQ(content->ListJson("news", kNow), news);
    EXPECT_EQ(content->ListJson("movies", kNow), movies);
    auto still = content->PublishedFile("fx/news/1/index.md", kNow);
    ASSERT_TRUE(still);
    EXPECT_TRUE(fs::exists(still->object)) << "the stored bytes stay";
    EXPECT_EQ(still->object, file->object);
  }
}

TEST_P(Store, ReimportKeepsFileIdsAndDatesOfUnchangedFiles) {
  Import(kFixture);
  nlohmann::json before = List("news");
  fs::path copy = CopyFixture();
  Write(copy / "news/1/index.md", "# One, revised\n");
  fs::remove_all(copy / "news/2");
  Import(copy);
  // A running server picks up an import within a second; a fresh reader sees it at once.
  Content reader(*database, objects);
  nlohmann::json after = nlohmann::json::parse(reader.ListJson("news", kNow));
  ASSERT_EQ(after.size(), 1u);
  const auto& oldFiles = before[1]["files"];
  const auto& newFiles = after[0]["files"];
  EXPECT_EQ(newFiles[0]["id"], oldFiles[0]["id"]);
  EXPECT_EQ(newFiles[1]["id"], oldFiles[1]["id"]);
  EXPECT_EQ(newFiles[1]["updated_at"], oldFiles[1]["updated_at"]) << "the picture did not change";
  auto revised = reader.PublishedFile("fx/news/1/index.md", kNow);
  std::ifstream in(revised->object);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "# One, revised\n");
  EXPECT_FALSE(reader.PublishedFile("fx/news/2/index.md", kNow)) << "removed content is gone";
}

TEST_P(Store, TicketKeysAreSpentOnceAndExpire) {
  Import(kFixture);
  Tickets tickets(*database);
  AddDevice();
  std::string key = tickets.IssueAccessKey(1, 1, kNow);
  std::string late = tickets.IssueAccessKey(1, 1, kNow);
  OpenedPage opened = tickets.OpenWithKey(key, kNow + Tickets::kKeyLifetime - 1);
  EXPECT_EQ(opened.state, CredentialState::Valid);
  EXPECT_EQ(opened.ticketId, 1);
  EXPECT_EQ(tickets.OpenWithKey(key, kNow + 1).state, CredentialState::Used);
  EXPECT_EQ(tickets.OpenWithKey(late, kNow + Tickets::kKeyLifetime).state, CredentialState::Expired);
  EXPECT_EQ(tickets.OpenWithKey("nonsense", kNow).state, CredentialState::Unknown);

  Application application{"Aoi", "aoi@example.com", 2};
  std::int64_t expired = kNow + Tickets::kKeyLifetime + Tickets::kFormLifetime;
  EXPECT_EQ(tickets.Apply(opened.formToken, application, expired), CredentialState::Expired);
  EXPECT_EQ(tickets.Apply(opened.formToken, application, kNow + 60), CredentialState::Valid);
  EXPECT_EQ(tickets.Apply(opened.formToken, application, kNow + 61), CredentialState::Used);
}

TEST_P(Store, StreamCredentialsAreBoundToOneMovieAndExpire) {
  Streams streams(*database);
  std::string credential = streams.IssueCredential("1", kNow);
  EXPECT_TRUE(streams.IsValid(credential, "1", kNow + Streams::kLifetime - 1));
  EXPECT_FALSE(streams.IsValid(credential, "2", kNow));
  EXPECT_FALSE(streams.IsValid(credential, "1", kNow + Streams::kLifetime));
  EXPECT_FALSE(streams.IsValid(credential + "x", "1", kNow));
}

// Several server instances are several pools on one store: only one of many
// simultaneous openings of a key, spread over them, shows the form.
TEST_P(Store, AKeyOpenedAtOnceThroughSeveralInstancesIsSpentOnce) {
  Import(kFixture);
  AddDevice();
  std::vector<std::unique_ptr<Database>> instances;
  for (int i = 0; i < 3; ++i) instances.push_back(Database::Open(address));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::string key = Tickets(*database).IssueAccessKey(1, 1, kNow);
    std::vector<CredentialState> states(24);
    RunAtOnce(24, [&](int i) { states[i] = Tickets(*instances[i % 3]).OpenWithKey(key, kNow + 1).state; });
    EXPECT_EQ(std::count(states.begin(), states.end(), CredentialState::Valid), 1);
    EXPECT_EQ(std::count(states.begin(), states.end(), CredentialState::Used), 23);
  }
  EXPECT_EQ(database->Acquire().Run("SELECT COUNT(*) FROM application_forms").First().Int(0), 5);
}

TEST_P(Store, ALiveTokenRenewsItsOneDeviceWhileNewOnesEachGetTheirOwn) {
  Import(kFixture);
  std::vector<std::unique_ptr<Database>> instances;
  for (int i = 0; i < 3; ++i) instances.push_back(Database::Open(address));
  Registration first = Devices(*database).Register({"ios", "push", "", 1, "2.0.4"}, kNow);
  std::vector<Registration> answers(24);
  RunAtOnce(24, [&](int i) {
    std::string presented = i % 2 == 0 ? first.fernetToken : "";
    answers[i] = Devices(*instances[i % 3]).Register({"ios", "push-" + std::to_string(i), presented, 1, "2.0.5"}, kNow);
  });
  std::set<std::string> issued;
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    if (i % 2 == 0) {
      EXPECT_EQ(answers[i].fernetToken, first.fernetToken);
      EXPECT_EQ(answers[i].deviceId, first.deviceId);
    } else {
      EXPECT_TRUE(issued.insert(answers[i].fernetToken).second);
      EXPECT_EQ(Devices(*database).DeviceForToken(answers[i].fernetToken), answers[i].deviceId);
    }
  }
  EXPECT_EQ(database->Acquire().Run("SELECT COUNT(*) FROM devices").First().Int(0), 13);
  EXPECT_EQ(database->Acquire().Run("SELECT app_version FROM devices WHERE id = $1", first.deviceId).First().Text(0),
            "2.0.5");
}

// A failed statement (here a key stored twice) leaves the connection good
// for the next ones, inside and outside a transaction.
TEST_P(Store, AFailedStatementLeavesTheConnectionUsable) {
  AddDevice();
  const std::string insert =
      "INSERT INTO access_keys (key_hash, ticket_id, device_id, expires_at) VALUES ($1, $2, 1, $3)";
  {
    auto db = database->Acquire();
    db.Run(insert, std::string("k"), std::int64_t{1}, kNow);
    EXPECT_THROW(db.Run(insert, std::string("k"), std::int64_t{2}, kNow), DatabaseError);
    db.Run(insert, std::string("k2"), std::int64_t{2}, kNow);
    {
      Transaction transaction(db);
      db.Run(insert, std::string("k3"), std::int64_t{3}, kNow);
      EXPECT_THROW(db.Run(insert, std::string("k"), std::int64_t{3}, kNow), DatabaseError);
    }  // rolled back: k3 is not kept
    db.Run(insert, std::string("k4"), std::int64_t{4}, kNow);
  }
  std::vector<std::string> keys;
  for (const auto& row : database->Acquire().Run("SELECT key_hash FROM access_keys ORDER BY key_hash").rows) {
    keys.push_back(row.Text(0));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"k", "k2", "k4"}));
}

// Opening a store again migrates nothing twice; a store written by a newer
// server is refused, and left as it was.
TEST_P(Store, AStoreFromANewerServerIsRefused) {
  Import(kFixture);
  EXPECT_NO_THROW(Database::Open(address));
  const char* newer = GetParam() == "postgresql" ? "UPDATE schema_version SET version = 99" : "PRAGMA user_version = 99";
  database->Acquire().Connection().RunScript(newer);
  EXPECT_THROW(Database::Open(address), SchemaTooNew);
  EXPECT_EQ(List("news").size(), 2u);
}

// Both backends describe the same tables with the same columns.
TEST(StoreSchema, BothBackendsHoldTheSameColumns) {
  auto* cluster = Tessera::Testing::PostgresCluster::Shared();
  if (!cluster) GTEST_SKIP() << "PostgreSQL is not installed";
  TempDir dir;
  auto sqlite = Database::Open((dir.path() / "store.sqlite3").string());
  auto postgres = Database::Open(cluster->NewDatabase());
  std::set<std::pair<std::string, std::string>> sqliteColumns, postgresColumns;
  for (const auto& table : sqlite->Acquire().Run("SELECT name FROM sqlite_master WHERE type = 'table'").rows) {
    for (const auto& column : sqlite->Acquire().Run("SELECT name FROM pragma_table_info($1)", table.Text(0)).rows) {
      sqliteColumns.emplace(table.Text(0), column.Text(0));
    }
  }
  for (const auto& row : postgres->Acquire()
                             .Run("SELECT table_name, column_name FROM information_schema.columns "
                                  "WHERE table_schema = 'public' AND table_name <> 'schema_version'")
                             .rows) {
    postgresColumns.emplace(row.Text(0), row.Text(1));
  }
  EXPECT_FALSE(sqliteColumns.empty());
  EXPECT_EQ(sqliteColumns, postgresColumns);
}

TEST(SqliteStore, AFinishedStatementHoldsNoReadSnapshot) {
  TempDir dir;
  fs::path file = dir.path() / "store.sqlite3";
  auto database = Database::Open(file.string());
  ImportContent(*database, dir.path() / "objects", kFixture);
  {
    auto db = database->Acquire();
    ASSERT_FALSE(db.Run("SELECT id FROM items").Empty());
  }  // the connection goes back to the pool, idle
  SQLite::Database other(file.string(), SQLite::OPEN_READWRITE);
  other.exec("UPDATE items SET position = position + 1");
  // A full checkpoint has to wait for every reader of older log frames.
  SQLite::Statement checkpoint(other, "PRAGMA wal_checkpoint(TRUNCATE)");
  ASSERT_TRUE(checkpoint.executeStep());
  EXPECT_EQ(checkpoint.getColumn(0).getInt(), 0) << "an idle connection still reads an old snapshot";
}

TEST(StoreAddresses, PasswordsAreLeftOutOfDescriptions) {
  struct Case {
    const char* address;
    const char* shown;
  };
  for (const Case& c : {Case{"postgresql://app:s3cret@db.example:5432/tessera", "postgresql://app:***@db.example:5432/tessera"},
                        Case{"postgres://app:p@ss:w@rd@db/t?sslmode=require", "postgres://app:***@db/t?sslmode=require"},
                        Case{"postgresql://db/t?user=app&password=s3cret&sslmode=require",
                             "postgresql://db/t?user=app&password=***&sslmode=require"},
                        Case{"postgresql://app@db/t", "postgresql://app@db/t"},
                        Case{"/var/lib/tessera/store.sqlite3", "/var/lib/tessera/store.sqlite3"}}) {
    EXPECT_EQ(WithoutPassword(c.address), c.shown) << c.address;
  }
}

TEST(ServerPaths, OnlyPlainServerPathsAreLookedUp) {
  for (const char* plain : {"fx/news/1/index.md", "a", "fx/Movie/7/movie.mp4"}) EXPECT_TRUE(IsPlainServerPath(plain)) << plain;
  for (const char* refused : {"", "/abs", "x/../../etc/passwd", "x/news/../../..", "a//b", "a/./b", "a/", "a\\b", ".."}) {
    EXPECT_FALSE(IsPlainServerPath(refused)) << refused;
  }
  EXPECT_FALSE(IsPlainServerPath(std::string("a\0b", 3)));
}

TEST(ServerClock, TimestampsAreReadExactly) {
  EXPECT_EQ(ParseTimestamp("1970-01-01 00:00:00"), 0);
  EXPECT_EQ(ParseTimestamp("2024-02-29 12:34:56"), 1709210096);
  EXPECT_EQ(FormatTimestamp(1709210096), "2024-02-29 12:34:56");
  for (const char* bad : {"2023-02-29 00:00:00", "2024-13-01 00:00:00", "2024-01-01 24:00:00", "2024-01-01T00:00:00",
                          "2024-1-01 00:00:00", "2024-01-01 00:00", "", "2024-01-01 00:00:00Z"}) {
    EXPECT_FALSE(ParseTimestamp(bad)) << bad;
  }
  EXPECT_TRUE(IsCalendarDate("2024-05-05"));
  EXPECT_FALSE(IsCalendarDate("2024-05-32"));
}

}  // namespace
