// The server's store below HTTP: import (all or nothing, stable file ids),
// credential lifetimes, and the path and time checks.

#include "server/clock.h"
#include "server/content.h"
#include "server/content_import.h"
#include "server/database.h"
#include "server/streams.h"
#include "server/tickets.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace Tessera::Server;

const fs::path kFixture = fs::path(TESSERA_SOURCE_DIR) / "tests/server/fixture";
constexpr std::int64_t kNow = 1800000000;  // 2027-01-15

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tessera-store-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

class Store : public ::testing::Test {
 protected:
  Store() : database(dir.path() / "store.sqlite3"), content(database, dir.path() / "storage") {}

  // A copy of the fixture content that a test may change.
  fs::path CopyFixture() {
    fs::path copy = dir.path() / "content";
    fs::remove_all(copy);
    fs::copy(kFixture, copy, fs::copy_options::recursive);
    return copy;
  }
  ImportSummary Import(const fs::path& folder) { return ImportContent(database, dir.path() / "storage", folder); }
  nlohmann::json List(const char* section) { return nlohmann::json::parse(content.ListJson(section, kNow)); }

  TempDir dir;
  Database database;
  Content content;
};

TEST_F(Store, ImportCountsEverySectionOfTheFixture) {
  ImportSummary summary = Import(kFixture);
  std::map<std::string, int> expected = {{"events", 1}, {"gallery", 1}, {"movies", 2}, {"musics", 1}, {"news", 3}, {"columns", 1},
                                         {"novels", 1}, {"policies", 1}, {"tickets", 2}};
  EXPECT_EQ(summary.itemsPerSection, expected);
  EXPECT_EQ(summary.files, 22);
  EXPECT_EQ(List("news").size(), 2u) << "the scheduled item is held back";
  // A list built just before a scheduled item comes due is not reused after it.
  std::int64_t due = *ParseTimestamp("2099-01-01 00:00:00");
  EXPECT_EQ(nlohmann::json::parse(content.ListJson("news", due - 1)).size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(content.ListJson("news", due)).size(), 3u);
}

TEST_F(Store, AFailedImportLeavesTheStoreAsItWas) {
  Import(kFixture);
  std::string news = content.ListJson("news", kNow), movies = content.ListJson("movies", kNow);
  auto file = content.PublishedFile("fx/news/1/index.md", kNow);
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
    EXPECT_EQ(content.ListJson("news", kNow), news);
    EXPECT_EQ(content.ListJson("movies", kNow), movies);
    auto still = content.PublishedFile("fx/news/1/index.md", kNow);
    ASSERT_TRUE(still);
    EXPECT_TRUE(fs::exists(still->object)) << "the stored bytes stay";
    EXPECT_EQ(still->object, file->object);
  }
}

TEST_F(Store, ReimportKeepsFileIdsAndDatesOfUnchangedFiles) {
  Import(kFixture);
  nlohmann::json before = List("news");
  fs::path copy = CopyFixture();
  Write(copy / "news/1/index.md", "# One, revised\n");
  fs::remove_all(copy / "news/2");
  Import(copy);
  // A running server picks up an import within a second; a fresh reader sees it at once.
  Content reader(database, dir.path() / "storage");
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

TEST_F(Store, TicketKeysAreSpentOnceAndExpire) {
  Import(kFixture);
  Tickets tickets(database);
  // A device row for the keys to belong to.
  {
    auto db = database.Acquire();
    db->exec("INSERT INTO devices (id, token_hash, app_id, device_type, device_token, app_version, transfer_id, "
             "created_at, updated_at) VALUES (1, 'h', 1, 'other', '', '2.0.4', 't', 0, 0)");
  }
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

TEST_F(Store, StreamCredentialsAreBoundToOneMovieAndExpire) {
  Streams streams(database);
  std::string credential = streams.IssueCredential("1", kNow);
  EXPECT_TRUE(streams.IsValid(credential, "1", kNow + Streams::kLifetime - 1));
  EXPECT_FALSE(streams.IsValid(credential, "2", kNow));
  EXPECT_FALSE(streams.IsValid(credential, "1", kNow + Streams::kLifetime));
  EXPECT_FALSE(streams.IsValid(credential + "x", "1", kNow));
}

TEST_F(Store, MigrationsBringANewStoreToTheNewestVersion) {
  auto db = database.Acquire();
  EXPECT_EQ(db->execAndGet("PRAGMA user_version").getInt(), Database::SchemaVersion());
  // Opening again runs nothing twice.
  Database again(dir.path() / "store.sqlite3");
  EXPECT_EQ(again.Acquire()->execAndGet("PRAGMA user_version").getInt(), Database::SchemaVersion());
}

TEST_F(Store, PreparedStatementsAreKeptAndHandedOutFresh) {
  Import(kFixture);
  const std::string sql = "SELECT id FROM items WHERE section = ? ORDER BY position";
  auto db = database.Acquire();
  SQLite::Statement& first = db.Prepared(sql);
  first.bind(1, "news");
  ASSERT_TRUE(first.executeStep());
  std::string top = first.getColumn(0).getString();

  SQLite::Statement& again = db.Prepared(sql);
  EXPECT_EQ(&again, &first) << "prepared once for the connection";
  again.bind(1, "news");
  ASSERT_TRUE(again.executeStep());
  EXPECT_EQ(again.getColumn(0).getString(), top) << "it starts again at the first row";
  EXPECT_FALSE(db.Prepared(sql).executeStep()) << "the binding is cleared, and no section is NULL";
}

TEST_F(Store, AnEndedLeaseHoldsNoReadSnapshot) {
  Import(kFixture);
  {
    auto db = database.Acquire();
    ASSERT_TRUE(db.Prepared("SELECT id FROM items").executeStep());  // left before its last row
  }
  SQLite::Database other((dir.path() / "store.sqlite3").string(), SQLite::OPEN_READWRITE);
  other.exec("UPDATE items SET position = position + 1");
  // A full checkpoint has to wait for every reader of older log frames.
  SQLite::Statement checkpoint(other, "PRAGMA wal_checkpoint(TRUNCATE)");
  ASSERT_TRUE(checkpoint.executeStep());
  EXPECT_EQ(checkpoint.getColumn(0).getInt(), 0) << "an idle connection still reads an old snapshot";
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
