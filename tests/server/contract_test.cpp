// Contract tests of the reference server over real HTTP: the built binary runs
// as a child process on 127.0.0.1 with the small fixture content of
// tests/server/fixture, and every exchange the app makes is checked here.
// The same tests run on each store: SQLite by default, and a fresh database
// of a private PostgreSQL when TESSERA_TEST_STORE is "postgresql".

#include "server/database.h"
#include "server/testing/postgres_cluster.h"
#include "server/testing/reference_server.h"
#include "server/testing/test_helpers.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>

namespace {

using Tessera::Testing::RunAtOnce;
using Json = nlohmann::json;
using Tessera::Testing::ReferenceServer;

const std::filesystem::path kFixture = std::filesystem::path(TESSERA_SOURCE_DIR) / "tests/server/fixture";

bool OnPostgres() {
  const char* store = std::getenv("TESSERA_TEST_STORE");
  return store && std::string_view(store) == "postgresql";
}

// A server over `content` on this run's store; null when that is PostgreSQL
// and PostgreSQL is not installed (the caller skips).
std::unique_ptr<ReferenceServer> StartServer(const std::filesystem::path& content = kFixture) {
  Tessera::Testing::ReferenceServerOptions options{.content = content};
  if (OnPostgres()) {
    auto* cluster = Tessera::Testing::PostgresCluster::Shared();
    if (!cluster) return nullptr;
    options.database = cluster->NewDatabase();
  }
  return std::make_unique<ReferenceServer>(options);
}

constexpr const char* kNoPostgres = "PostgreSQL is not installed";

// Rows of a query on the server's store, whichever it is.
Tessera::Server::SqlResult QueryStore(const ReferenceServer& server, const std::string& sql) {
  return Tessera::Server::Database::Open(server.DatabaseAddress())->Acquire().Run(sql);
}

// What `tessera-server inquiries` prints for the server's store, one object a line.
std::vector<Json> StoredInquiries(const ReferenceServer& server) {
  std::vector<std::string> arguments = {"inquiries"};
  for (const auto& argument : server.StoreArguments()) arguments.push_back(argument);
  std::string output;
  EXPECT_EQ(Tessera::Testing::RunServerCommand(arguments, &output), 0);
  std::vector<Json> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

std::string FixtureBytes(const std::string& relative) {
  std::ifstream in(kFixture / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One server for the whole suite: starting the sanitised binary takes a moment.
class ServerContract : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = StartServer(); }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << kNoPostgres;
  }

  static httplib::Client Client() {
    httplib::Client client("127.0.0.1", server_->Port());
    client.set_read_timeout(10);
    return client;
  }
  static std::string Api(const std::string& endpoint) { return "/api/v1/" + endpoint; }

  static httplib::Result Register(const std::string& fernetToken, const std::string& appId = "1",
                                  const std::string& deviceType = "android") {
    httplib::Params form = {{"device_type", deviceType},
                            {"device_token", "push-token"},
                            {"fernet_token", fernetToken},
                            {"app_id", appId},
                            {"app_version", "2.0.4"}};
    return Client().Post(Api("users/device_identifier").c_str(), form);
  }

  static std::string NewToken() {
    auto res = Register("");
    EXPECT_EQ(res->status, 200);
    return Json::parse(res->body).at("fernet_token").get<std::string>();
  }

  static httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

  static Json GetList(const std::string& endpoint) {
    auto res = Client().Get(Api(endpoint).c_str(), Bearer(Token()));
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 200) << endpoint;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    return Json::parse(res->body);
  }

  static const std::string& Token() {
    static std::string token = NewToken();
    return token;
  }

  static httplib::Result Download(const std::string& filepath, const std::string& token = Token()) {
    auto headers = Bearer(token);
    headers.emplace("Filepath", filepath);
    return Client().Get(Api("apps/download").c_str(), headers);
  }

  static void ExpectJsonError(const httplib::Result& res, int status) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, status) << res->body;
    auto body = Json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << res->body;
    EXPECT_TRUE(body.contains("error") && body["error"].is_string()) << res->body;
  }

  static std::unique_ptr<ReferenceServer> server_;
};

std::unique_ptr<ReferenceServer> ServerContract::server_;

// ---- registration ----

TEST_F(ServerContract, RegistrationAnswersEveryMemberWithItsType) {
  auto res = Register("");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  Json body = Json::parse(res->body);
  EXPECT_TRUE(body.at("fernet_token").is_string());
  EXPECT_TRUE(body.at("member_id").is_string());
  EXPECT_TRUE(body.at("transfer_id").is_string());
  EXPECT_TRUE(body.at("app_id").is_number_integer());
  EXPECT_EQ(body.at("app_id"), 1);
  EXPECT_EQ(body.at("app_version"), "2.0.4");
  EXPECT_EQ(body.at("device_type"), "android");
  EXPECT_TRUE(body.at("badge").is_number_integer());
  // At least 128 random bits as URL-safe text (base64url: 6 bits a character).
  std::string token = body["fernet_token"];
  EXPECT_GE(token.size() * 6, 128u);
  EXPECT_TRUE(std::regex_match(token, std::regex("[A-Za-z0-9_-]+"))) << token;
}

TEST_F(ServerContract, RegistrationKeepsALiveTokenAndRenewsAnyOther) {
  std::string first = NewToken();
  auto kept = Json::parse(Register(first)->body);
  EXPECT_EQ(kept["fernet_token"], first);

  struct Case {
    const char* what;
    std::string presented;
    std::string deviceType;
  };
  for (const Case& c : {Case{"unknown token", "not-a-token-of-this-server", "android"},
                        Case{"empty token", "", "android"},
                        Case{"token of another device type", first, "ios"}}) {
    auto res = Register(c.presented, "1", c.deviceType);
    ASSERT_EQ(res->status, 200) << c.what;
    std::string renewed = Json::parse(res->body)["fernet_token"];
    EXPECT_NE(renewed, first) << c.what;
    EXPECT_NE(renewed, c.presented) << c.what;
    EXPECT_EQ(Client().Get(Api("news").c_str(), Bearer(renewed))->status, 200) << c.what;
  }
  // The kept token still works after the renewals of other devices.
  EXPECT_EQ(Client().Get(Api("news").c_str(), Bearer(first))->status, 200);
}

TEST_F(ServerContract, RegistrationAcceptsMultipartForms) {
  httplib::MultipartFormDataItems form = {{"device_type", "ios", "", ""},
                                          {"device_token", "", "", ""},
                                          {"fernet_token", "", "", ""},
                                          {"app_id", "1", "", ""},
                                          {"app_version", "2.0.4", "", ""}};
  auto res = Client().Post(Api("users/device_identifier").c_str(), form);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(Json::parse(res->body)["device_type"], "ios");
}

TEST_F(ServerContract, RegistrationRefusesBadForms) {
  struct Case {
    const char* what;
    httplib::Params form;
    int status;
  };
  httplib::Params good = {{"device_type", "other"}, {"device_token", ""}, {"fernet_token", ""},
                          {"app_id", "1"},          {"app_version", "2.0.4"}};
  auto without = [&](const std::string& key) {
    httplib::Params form = good;
    form.erase(key);
    return form;
  };
  auto with = [&](const std::string& key, const std::string& value) {
    httplib::Params form = without(key);
    form.emplace(key, value);
    return form;
  };
  for (const Case& c : {Case{"no device_type", without("device_type"), 400},
                        Case{"no fernet_token", without("fernet_token"), 400},
                        Case{"no app_id", without("app_id"), 400},
                        Case{"no app_version", without("app_version"), 400},
                        Case{"unknown device type", with("device_type", "toaster"), 400},
                        Case{"app id not a number", with("app_id", "1; DROP TABLE devices"), 400},
                        Case{"negative app id", with("app_id", "-1"), 400},
                        Case{"unknown app", with("app_id", "999"), 404},
                        Case{"version not UTF-8", with("app_version", "\xff\xfe"), 400},
                        Case{"version too long", with("app_version", std::string(100, '9')), 400}}) {
    SCOPED_TRACE(c.what);
    ExpectJsonError(Client().Post(Api("users/device_identifier").c_str(), c.form), c.status);
  }
}

// ---- Bearer endpoints ----

TEST_F(ServerContract, EveryBearerEndpointAnswers401WithoutALiveToken) {
  struct Endpoint {
    const char* method;
    std::string path;
  };
  std::vector<Endpoint> endpoints = {{"GET", "news"},     {"GET", "columns"},  {"GET", "novels"},
                                     {"GET", "events"},   {"GET", "gallery"},  {"GET", "policies"},
                                     {"GET", "tickets"},  {"GET", "musics"},   {"GET", "movies"},
                                     {"GET", "apps/download"}, {"POST", "tickets/access_key"},
                                     {"POST", "inquiry/send"}};
  std::vector<std::pair<const char*, httplib::Headers>> credentials = {
      {"no header", {}},
      {"empty Bearer", {{"Authorization", "Bearer "}}},
      {"wrong token", {{"Authorization", "Bearer AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}}},
      {"other scheme", {{"Authorization", "Basic " + Token()}}},
      {"token without scheme", {{"Authorization", Token()}}},
  };
  for (const auto& endpoint : endpoints) {
    for (const auto& [what, headers] : credentials) {
      SCOPED_TRACE(std::string(endpoint.method) + " " + endpoint.path + ", " + what);
      auto h = headers;
      h.emplace("Filepath", "fx/news/1/index.md");
      httplib::Params form = {{"ticket_id", "1"}, {"app_id", "1"}, {"from", "a@b.c"},
                              {"name", "n"},      {"subject", "s"}, {"str", "m"}};
      auto res = std::string(endpoint.method) == "GET" ? Client().Get(Api(endpoint.path).c_str(), h)
                                                       : Client().Post(Api(endpoint.path).c_str(), h, form);
      ExpectJsonError(res, 401);
      EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Bearer");
    }
  }
}

// ---- lists ----

enum class Type { Int, Text, Bool, List };

bool HasType(const Json& value, Type type) {
  switch (type) {
    case Type::Int: return value.is_number_integer();
    case Type::Text: return value.is_string();
    case Type::Bool: return value.is_boolean();
    case Type::List: return value.is_array();
  }
  return false;
}

using Schema = std::map<std::string, Type>;

void ExpectSchema(const Json& record, const Schema& schema, const std::string& where) {
  ASSERT_TRUE(record.is_object()) << where;
  for (const auto& [key, type] : schema) {
    ASSERT_TRUE(record.contains(key)) << where << " lacks " << key;
    EXPECT_TRUE(HasType(record[key], type)) << where << "." << key << " = " << record[key];
  }
}

Schema FileSchema(const std::string& ownerKey) {
  return {{"id", Type::Int}, {ownerKey, Type::Int}, {"filepath", Type::Text}, {"created_at", Type::Text},
          {"updated_at", Type::Text}};
}

void ExpectFiles(const Json& files, const std::string& ownerKey, const std::string& where) {
  ASSERT_TRUE(files.is_array()) << where;
  for (const auto& file : files) ExpectSchema(file, FileSchema(ownerKey), where + " file");
}

std::vector<std::string> Ids(const Json& list) {
  std::vector<std::string> ids;
  for (const auto& item : list) ids.push_back(item["id"].is_string() ? item["id"].get<std::string>() : item["id"].dump());
  return ids;
}

TEST_F(ServerContract, ListsCarryTheRecordKeysWithTheirTypes) {
  Schema stamps = {{"publish_at", Type::Text}, {"created_at", Type::Text}, {"updated_at", Type::Text}};
  auto merged = [&](Schema s) {
    s.insert(stamps.begin(), stamps.end());
    return s;
  };
  for (const auto& item : GetList("news")) {
    ExpectSchema(item, merged({{"id", Type::Int}, {"app_id", Type::Int}, {"title", Type::Text},
                               {"body", Type::Text}, {"summary", Type::Text}, {"files", Type::List}}), "news");
    ExpectFiles(item["files"], "news_id", "news");
  }
  for (const auto& item : GetList("columns")) {
    ExpectSchema(item, merged({{"id", Type::Int}, {"app_id", Type::Int}, {"title", Type::Text}, {"files", Type::List}}),
                 "column");
    ExpectFiles(item["files"], "column_id", "column");
  }
  for (const auto& item : GetList("events")) {
    ExpectSchema(item, merged({{"id", Type::Int}, {"app_id", Type::Int}, {"title", Type::Text}, {"body", Type::Text},
                               {"date", Type::Text}}), "event");
  }
  for (const auto& item : GetList("tickets")) {
    ExpectSchema(item, merged({{"id", Type::Int}, {"app_id", Type::Int}, {"title", Type::Text},
                               {"description", Type::Text}, {"start_at", Type::Text}, {"end_at", Type::Text}}),
                 "ticket");
  }
  for (const auto& item : GetList("gallery")) {
    ExpectSchema(item, merged({{"id", Type::Int}, {"app_id", Type::Int}, {"width", Type::Int}, {"height", Type::Int},
                               {"desc", Type::Text}, {"images", Type::List}, {"thumbs", Type::List}}), "gallery");
    ExpectFiles(item["images"], "gallery_id", "gallery image");
    ExpectFiles(item["thumbs"], "gallery_id", "gallery thumb");
  }
  for (const auto& chapter : GetList("novels")) {
    ExpectSchema(chapter, merged({{"id", Type::Int}, {"app_id", Type::Int}, {"number", Type::Int},
                                  {"title", Type::Text}, {"episodes", Type::List}}), "novel");
    for (const auto& episode : chapter["episodes"]) {
      ExpectSchema(episode, merged({{"id", Type::Int}, {"app_id", Type::Int}, {"chapter_id", Type::Int},
                                    {"number", Type::Int}, {"title", Type::Text}, {"author", Type::Text},
                                    {"writer", Type::Text}, {"body", Type::Text}, {"files", Type::List}}),
                   "episode");
      EXPECT_EQ(episode["chapter_id"], chapter["number"]);
      ExpectFiles(episode["files"], "novel_episode_id", "episode");
    }
  }
  Json policies = GetList("policies");
  ASSERT_EQ(policies.size(), 1u);
  ExpectSchema(policies[0], {{"id", Type::Int}, {"app_id", Type::Int}, {"privacy_filepath", Type::Text},
                             {"service_filepath", Type::Text}}, "policies");
  for (const auto& album : GetList("musics")) {
    ExpectSchema(album, {{"id", Type::Int}, {"title", Type::Text}, {"artist", Type::Text}, {"type", Type::Text},
                         {"songs", Type::Int}, {"items", Type::List}, {"files", Type::List}}, "album");
    ExpectFiles(album["files"], "music_id", "album");
    EXPECT_EQ(album["songs"], album["items"].size());
    for (const auto& song : album["items"]) {
      ExpectSchema(song, {{"id", Type::Int}, {"title", Type::Text}, {"music_id", Type::Int}, {"type", Type::Int},
                          {"order", Type::Int}, {"total", Type::Int}, {"fraction", Type::Text},
                          {"shareUrl", Type::Text}, {"files", Type::List}, {"lyrics", Type::List}}, "song");
      EXPECT_EQ(song["music_id"], album["id"]);
      ExpectFiles(song["files"], "music_item_id", "song");
      ExpectFiles(song["lyrics"], "music_item_id", "lyrics");
    }
  }
  for (const auto& movie : GetList("movies")) {
    ExpectSchema(movie, {{"id", Type::Text}, {"title", Type::Text}, {"body", Type::Text}, {"publishat", Type::Text},
                         {"duration", Type::Text}, {"category", Type::Text}, {"categorycolor", Type::Text},
                         {"downloaded", Type::Bool}, {"order", Type::Int}, {"files", Type::List},
                         {"items", Type::List}}, "movie");
    ExpectFiles(movie["files"], "movie_id", "movie picture");
    ExpectFiles(movie["items"], "movie_id", "movie video");
  }
}

TEST_F(ServerContract, ListsHoldOnlyPublishedItemsInAStableOrder) {
  struct Case {
    const char* endpoint;
    std::vector<std::string> ids;
  };
  for (const Case& c : {Case{"news", {"2", "1"}}, Case{"tickets", {"1"}}, Case{"columns", {"5"}},
                        Case{"movies", {"1", "2"}}, Case{"musics", {"1"}}, Case{"gallery", {"1"}}}) {
    SCOPED_TRACE(c.endpoint);
    EXPECT_EQ(Ids(GetList(c.endpoint)), c.ids);
    EXPECT_EQ(GetList(c.endpoint), GetList(c.endpoint));
  }
  Json album = GetList("musics")[0];
  EXPECT_EQ(album["items"][0]["order"], 0);
  EXPECT_EQ(album["items"][1]["order"], 1);
  EXPECT_EQ(album["items"][1]["total"], 2);
}

TEST_F(ServerContract, FilePathsFollowTheCacheLayout) {
  Json news = GetList("news");
  EXPECT_EQ(news[1]["files"][0]["filepath"], "fx/news/1/index.md");
  EXPECT_EQ(news[1]["files"][1]["filepath"], "fx/news/1/a.png") << "pictures lie beside the markdown";
  EXPECT_EQ(GetList("columns")[0]["files"][0]["filepath"], "fx/column/5/index.md");
  EXPECT_EQ(GetList("movies")[0]["items"][0]["filepath"], "fx/Movie/1/movie.mp4");
  EXPECT_EQ(GetList("novels")[0]["episodes"][0]["files"][0]["filepath"], "fx/novels/1_1/content.md");
  EXPECT_EQ(GetList("policies")[0]["privacy_filepath"], "fx/policies/privacy.txt");
}

// ---- downloads ----

TEST_F(ServerContract, EveryListedFileDownloadsWithItsBytes) {
  std::map<std::string, std::string> expected = {
      {"fx/news/1/index.md", FixtureBytes("news/1/index.md")},
      {"fx/news/1/a.png", FixtureBytes("news/1/images/a.png")},
      {"fx/gallery/1/thumb.png", FixtureBytes("gallery/1/thumb.png")},
      {"fx/musics/1/a.txt", FixtureBytes("music/1/a.txt")},
      {"fx/Movie/1/movie.mp4", FixtureBytes("movies/1/movie.mp4")},
      {"fx/policies/service.txt", FixtureBytes("policies/service.txt")},
  };
  for (const auto& [filepath, bytes] : expected) {
    auto res = Download(filepath);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << filepath;
    EXPECT_EQ(res->body, bytes) << filepath;
  }
}

TEST_F(ServerContract, DownloadRefusesPathsOutsideTheContent) {
  for (const std::string filepath :
       {"x/../../etc/passwd", "/abs", "/etc/passwd", "x/news/../../..", "fx/news/1/../1/index.md", "fx//news/1/index.md",
        "fx/./news/1/index.md", "unknown/news/1/index.md", "news/1/index.md", "fx/news/3/index.md", "fx/news/1",
        "fx/news/1/index.md/", "fx\\news\\1\\index.md", "", "../tessera.sqlite3", "fx/../../tessera.sqlite3"}) {
    SCOPED_TRACE(filepath);
    auto res = Download(filepath);
    ExpectJsonError(res, 404);
  }
}

// An end past the file is cut to it; a start past it or an empty suffix is
// refused. Several ranges, another unit, a malformed range and a range behind
// If-Range (no validator of ours can match) get the whole file. These once
// read beyond the stored object, announced impossible lengths, or refused
// what HTTP says to ignore.
TEST_F(ServerContract, DownloadRangesStayInsideTheFile) {
  const std::string bytes = FixtureBytes("news/1/index.md");
  const std::string size = std::to_string(bytes.size());
  const std::string last = std::to_string(bytes.size() - 1);
  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string contentRange;
  };
  for (const Case& c : {Case{"bytes=5-100000", 206, bytes.substr(5), "bytes 5-" + last + "/" + size},
                        Case{"bytes=3-", 206, bytes.substr(3), "bytes 3-" + last + "/" + size},
                        Case{"bytes=-5", 206, bytes.substr(bytes.size() - 5), "bytes " + std::to_string(bytes.size() - 5) + "-" + last + "/" + size},
                        Case{"bytes=-100000", 206, bytes, "bytes 0-" + last + "/" + size},
                        Case{"bytes=" + last + "-" + last, 206, bytes.substr(bytes.size() - 1), "bytes " + last + "-" + last + "/" + size},
                        Case{"bytes=0-3,5-7", 200, bytes, ""},
                        Case{"bytes=5-1", 200, bytes, ""},
                        Case{"items=0-1", 200, bytes, ""},
                        Case{"bytes=abc", 200, bytes, ""},
                        Case{"bytes=-", 200, bytes, ""},
                        Case{"bytes 0-3", 200, bytes, ""},
                        Case{"BYTES=0-3", 206, bytes.substr(0, 4), "bytes 0-3/" + size},
                        Case{"bytes=" + size + "-", 416, "", "bytes */" + size},
                        Case{"bytes=100000-100001", 416, "", "bytes */" + size},
                        Case{"bytes=-0", 416, "", "bytes */" + size}}) {
    SCOPED_TRACE(c.range);
    auto headers = Bearer(Token());
    headers.emplace("Filepath", "fx/news/1/index.md");
    headers.emplace("Range", c.range);
    auto res = Client().Get(Api("apps/download").c_str(), headers);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
    if (c.status == 416) {
      ExpectJsonError(res, 416);
    } else {
      EXPECT_EQ(res->status, c.status);
      EXPECT_EQ(res->body, c.body);
    }
  }
  auto headers = Bearer(Token());
  headers.insert({{"Filepath", "fx/news/1/index.md"}, {"Range", "bytes=0-3"}, {"If-Range", "\"v1\""}});
  auto whole = Client().Get(Api("apps/download").c_str(), headers);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, bytes);
}

// A Range header belongs to file answers only: error answers stay whole JSON
// with their own status.
TEST_F(ServerContract, ErrorAnswersIgnoreRange) {
  struct Case {
    std::string what;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  httplib::Headers unknownFile = Bearer(Token());
  unknownFile.emplace("Filepath", "fx/news/9/index.md");
  for (const Case& c : {Case{"no token", Api("apps/download"), {{"Filepath", "fx/news/1/index.md"}}, 401},
                        Case{"unknown file", Api("apps/download"), unknownFile, 404},
                        Case{"unknown address", "/api/v1/nothing-here", {}, 404}}) {
    for (const std::string range : {"bytes=0-3", "bytes=1000-", "bytes=-2", "bytes=0-3,5-7", "bytes=5-1", "items=0-1"}) {
      SCOPED_TRACE(c.what + " with " + range);
      httplib::Headers headers = c.headers;
      headers.emplace("Range", range);
      auto res = Client().Get(c.path.c_str(), headers);
      ExpectJsonError(res, c.status);
      EXPECT_FALSE(res->has_header("Content-Range"));
    }
  }
  // A malformed Range on an answer that is no file is ignored too.
  auto status = Client().Get("/status", {{"Range", "bytes=0-3,7-5"}});
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
  EXPECT_TRUE(Json::parse(status->body).contains("maintenances"));
}

// An empty file once went out with neither a length nor chunking, so a client
// could not tell where the answer ended on a kept-alive connection.
TEST(EmptyFile, DownloadsWithALengthOfZeroOnAKeptAliveConnection) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessera-empty-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path content = std::filesystem::path(pattern) / "content";
  std::filesystem::copy(kFixture, content, std::filesystem::copy_options::recursive);
  std::ofstream(content / "music/1/a.txt", std::ios::trunc).close();
  {
    auto server = StartServer(content);
    if (!server) GTEST_SKIP() << kNoPostgres;
    httplib::Client client("127.0.0.1", server->Port());
    client.set_keep_alive(true);
    client.set_read_timeout(10);
    auto registered = client.Post("/api/v1/users/device_identifier",
                                  httplib::Params{{"device_type", "other"}, {"device_token", ""}, {"fernet_token", ""},
                                                  {"app_id", "1"}, {"app_version", "2.0.4"}});
    ASSERT_TRUE(registered);
    std::string token = Json::parse(registered->body)["fernet_token"];
    for (const auto& [filepath, bytes] : {std::pair<std::string, std::string>{"fx/musics/1/a.txt", ""},
                                          {"fx/news/1/index.md", FixtureBytes("news/1/index.md")}}) {
      SCOPED_TRACE(filepath);
      auto res = client.Get("/api/v1/apps/download", {{"Authorization", "Bearer " + token}, {"Filepath", filepath}});
      ASSERT_TRUE(res) << httplib::to_string(res.error());
      EXPECT_EQ(res->status, 200);
      EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(bytes.size()));
      EXPECT_EQ(res->body, bytes);
    }
  }
  std::filesystem::remove_all(pattern);
}

// ---- movies ----

TEST_F(ServerContract, Mp4AnswersOnTheDoubleSlashAddressWithRanges) {
  std::string bytes = FixtureBytes("movies/1/movie.mp4");
  for (const std::string path : {"/api//v1/movies/mp4", "/api/v1/movies/mp4"}) {
    SCOPED_TRACE(path);
    auto whole = Client().Get((path + "?token=" + Token() + "&id=1").c_str());
    ASSERT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, bytes);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    auto part = Client().Get((path + "?token=" + Token() + "&id=1").c_str(), {{"Range", "bytes=100-299"}});
    ASSERT_EQ(part->status, 206);
    EXPECT_EQ(part->body, bytes.substr(100, 200));
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 100-299/" + std::to_string(bytes.size()));
  }
  EXPECT_EQ(Client().Get(("/api//v1/movies/mp4?token=" + Token() + "&id=2").c_str())->body,
            FixtureBytes("movies/2/clip.mp4"));
}

TEST_F(ServerContract, MovieAddressesRefuseBadTokensAndIds) {
  struct Case {
    std::string query;
    int status;
  };
  for (const std::string endpoint : {"/api//v1/movies/mp4", "/api/v1/movies/m3u8"}) {
    for (const Case& c : {Case{"?id=1", 401}, Case{"?token=wrong&id=1", 401}, Case{"?token=" + Token(), 400},
                          Case{"?token=" + Token() + "&id=abc", 400}, Case{"?token=" + Token() + "&id=99", 404},
                          Case{"?token=" + Token() + "&id=1%2F..", 400}}) {
      SCOPED_TRACE(endpoint + c.query);
      ExpectJsonError(Client().Get((endpoint + c.query).c_str()), c.status);
    }
  }
  // A movie without a stream has no playlist.
  ExpectJsonError(Client().Get(("/api/v1/movies/m3u8?token=" + Token() + "&id=2").c_str()), 404);
}

std::vector<std::string> SegmentAddresses(const std::string& playlist) {
  std::vector<std::string> addresses;
  std::istringstream in(playlist);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') addresses.push_back(line);
  }
  return addresses;
}

TEST_F(ServerContract, HlsPlaylistSegmentsCarryAMovieBoundCredential) {
  auto res = Client().Get(("/api/v1/movies/m3u8?token=" + Token() + "&id=1").c_str());
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/vnd.apple.mpegurl");
  EXPECT_EQ(res->body.rfind("#EXTM3U", 0), 0u);
  EXPECT_NE(res->body.find("#EXT-X-ENDLIST"), std::string::npos);
  EXPECT_EQ(res->body.find(Token()), std::string::npos) << "the access token must not be copied into the playlist";
  auto segments = SegmentAddresses(res->body);
  ASSERT_EQ(segments.size(), 2u);
  // Relative addresses resolve beside the playlist: /api/v1/movies/<segment>.
  EXPECT_EQ(Client().Get(("/api/v1/movies/" + segments[0]).c_str())->body, "SEGMENT0");
  EXPECT_EQ(Client().Get(("/api/v1/movies/" + segments[1]).c_str())->body, "SEGMENT1");

  std::string credential = segments[0].substr(segments[0].find("credential=") + 11);
  std::string path = segments[0].substr(0, segments[0].find('?'));
  std::string otherMovie = std::regex_replace(path, std::regex("hls/1/"), "hls/2/");
  struct Case {
    const char* what;
    std::string address;
    int status;
  };
  for (const Case& c : {Case{"no credential", path, 403}, Case{"altered credential", path + "?credential=x" + credential, 403},
                        Case{"credential used for another movie", otherMovie + "?credential=" + credential, 403},
                        Case{"access token instead of credential", path + "?credential=" + Token(), 403},
                        Case{"unknown segment", "hls/1/99999.ts?credential=" + credential, 404}}) {
    SCOPED_TRACE(c.what);
    ExpectJsonError(Client().Get(("/api/v1/movies/" + c.address).c_str()), c.status);
  }
}

// ---- tickets ----

std::string AccessKey(httplib::Client client, const std::string& token, const std::string& ticketId, int* status) {
  auto res = client.Post("/api/v1/tickets/access_key", {{"Authorization", "Bearer " + token}},
                         httplib::Params{{"ticket_id", ticketId}});
  *status = res ? res->status : 0;
  if (!res || res->status != 200) return "";
  return Json::parse(res->body).at("key").get<std::string>();
}

std::string HiddenFormToken(const std::string& page) {
  std::smatch match;
  std::regex hidden(R"re(name="form" value="([^"]+)")re");
  return std::regex_search(page, match, hidden) ? match[1].str() : "";
}

TEST_F(ServerContract, TicketKeyOpensTheApplicationPageOnce) {
  int status = 0;
  std::string key = AccessKey(Client(), Token(), "1", &status);
  ASSERT_EQ(status, 200);
  EXPECT_GE(key.size() * 6, 128u);
  EXPECT_TRUE(std::regex_match(key, std::regex("[A-Za-z0-9_-]+")));

  auto page = Client().Get(("/api/v1/web/ticket?key=" + key).c_str());
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
  EXPECT_NE(page->body.find("Spring &lt;live&gt;"), std::string::npos) << "title, escaped";
  EXPECT_NE(page->body.find("Hall &amp; garden"), std::string::npos) << "description, escaped";
  EXPECT_NE(page->body.find("2024-04-01 10:00:00 〜 2024-04-30 23:59:59"), std::string::npos) << "period";
  for (const char* field : {"name=\"name\"", "name=\"email\"", "name=\"seats\"", "<form method=\"post\""}) {
    EXPECT_NE(page->body.find(field), std::string::npos) << field;
  }
  EXPECT_EQ(page->body.find(key), std::string::npos) << "the key must not be echoed into the page";

  auto second = Client().Get(("/api/v1/web/ticket?key=" + key).c_str());
  EXPECT_EQ(second->status, 410);
  EXPECT_NE(second->body.find("使用済み"), std::string::npos);
  EXPECT_EQ(second->body.find("name=\"email\""), std::string::npos) << "no form on a refused page";

  for (const std::string unknown : {"", "?key=", "?key=unknown-key-0000000000000000000000000000"}) {
    auto res = Client().Get(("/api/v1/web/ticket" + unknown).c_str());
    EXPECT_EQ(res->status, 404) << unknown;
    EXPECT_NE(res->body.find("無効"), std::string::npos) << unknown;
  }
}

TEST_F(ServerContract, TicketApplicationIsStoredOnceAndBadInputIsShownAgain) {
  int status = 0;
  std::string key = AccessKey(Client(), Token(), "1", &status);
  std::string form = HiddenFormToken(Client().Get(("/api/v1/web/ticket?key=" + key).c_str())->body);
  ASSERT_FALSE(form.empty());

  struct Case {
    const char* what;
    httplib::Params fields;
  };
  for (const Case& c : {Case{"no name", {{"form", form}, {"email", "a@example.com"}, {"seats", "2"}}},
                        Case{"bad e-mail", {{"form", form}, {"name", "Aoi"}, {"email", "nobody"}, {"seats", "2"}}},
                        Case{"too many seats", {{"form", form}, {"name", "Aoi"}, {"email", "a@example.com"}, {"seats", "50"}}},
                        Case{"seats not a number", {{"form", form}, {"name", "Aoi"}, {"email", "a@example.com"}, {"seats", "two"}}}}) {
    SCOPED_TRACE(c.what);
    auto res = Client().Post("/api/v1/web/ticket", c.fields);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(HiddenFormToken(res->body), form) << "the form is shown again";
  }
  httplib::Params good = {{"form", form}, {"name", "青井 <Aoi>"}, {"email", "aoi@example.com"}, {"seats", "2"}};
  auto applied = Client().Post("/api/v1/web/ticket", good);
  ASSERT_EQ(applied->status, 200);
  EXPECT_NE(applied->body.find("受け付けました"), std::string::npos);
  EXPECT_NE(applied->body.find("青井 &lt;Aoi&gt;"), std::string::npos);
  EXPECT_EQ(Client().Post("/api/v1/web/ticket", good)->status, 410) << "a second submission is refused";
  EXPECT_EQ(Client().Post("/api/v1/web/ticket", httplib::Params{{"form", "forged"}, {"name", "x"}})->status, 404);

  auto rows = QueryStore(*server_, "SELECT ticket_id, name, email, seats FROM ticket_applications "
                                   "WHERE email = 'aoi@example.com'").rows;
  ASSERT_EQ(rows.size(), 1u) << "stored once";
  EXPECT_EQ(rows[0].Int(0), 1);
  EXPECT_EQ(rows[0].Text(1), "青井 <Aoi>");
  EXPECT_EQ(rows[0].Int(3), 2);
}

TEST_F(ServerContract, AccessKeyRefusesUnknownAndUnpublishedTickets) {
  for (const auto& [ticketId, expected] :
       std::vector<std::pair<std::string, int>>{{"2", 404}, {"999", 404}, {"abc", 400}, {"0", 400}, {"", 400}}) {
    SCOPED_TRACE(ticketId);
    auto res = Client().Post(Api("tickets/access_key").c_str(), Bearer(Token()), httplib::Params{{"ticket_id", ticketId}});
    ExpectJsonError(res, expected);
  }
  ExpectJsonError(Client().Post(Api("tickets/access_key").c_str(), Bearer(Token()), httplib::Params{}), 400);
}

// ---- inquiries ----

// The inquiries command reads back every stored field byte for byte, with the
// device whose token sent the message.
TEST_F(ServerContract, InquiryIsStoredWithItsFiveFieldsAndTheSendersDevice) {
  Json device = Json::parse(Register("")->body);
  const std::string token = device["fernet_token"], member = device["member_id"];
  httplib::Params form = {{"app_id", "1"}, {"from", "fan@example.com"}, {"name", "  ファン &=+% 🎤 "},
                          {"subject", "質問\r\n二行目"}, {"str", "こんにちは\nHello\t"}};
  auto before = std::chrono::system_clock::now();
  auto res = Client().Post(Api("inquiry/send").c_str(), Bearer(token), form);
  ASSERT_EQ(res->status, 200);
  auto after = std::chrono::system_clock::now();

  std::vector<Json> stored;
  for (const Json& line : StoredInquiries(*server_)) {
    if (line["from"] == "fan@example.com") stored.push_back(line);
  }
  ASSERT_EQ(stored.size(), 1u);
  const Json& inquiry = stored[0];
  EXPECT_EQ(inquiry["app_id"], 1);
  EXPECT_EQ(inquiry["name"], "  ファン &=+% 🎤 ");
  EXPECT_EQ(inquiry["title"], "質問\r\n二行目");
  EXPECT_EQ(inquiry["str"], "こんにちは\nHello\t");
  EXPECT_EQ(inquiry["member_id"], member);
  EXPECT_EQ(inquiry["device_id"], std::stoll(member));
  auto seconds = [](auto time) { return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count(); };
  EXPECT_GE(inquiry["time"].get<std::int64_t>(), seconds(before));
  EXPECT_LE(inquiry["time"].get<std::int64_t>(), seconds(after));
}

// `count` Japanese characters, three UTF-8 bytes each (nine once URL-encoded).
std::string JapaneseText(std::size_t count) {
  static const std::string kCharacters = "お問い合わせありがとうございます";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += kCharacters.substr(i % (kCharacters.size() / 3) * 3, 3);
  return text;
}

std::optional<std::string> StoredMessageFrom(const ReferenceServer& server, const std::string& sender) {
  for (const Json& line : StoredInquiries(server)) {
    if (line["from"] == sender) return line["str"].get<std::string>();
  }
  return std::nullopt;
}

TEST_F(ServerContract, InquiryKeepsTheLongestJapaneseMessagesTheFormAllows) {
  const std::string message = JapaneseText(1900);
  ASSERT_EQ(message.size(), 5700u);
  for (bool multipart : {false, true}) {
    std::string sender = multipart ? "long-multipart@example.com" : "long-urlencoded@example.com";
    SCOPED_TRACE(sender);
    httplib::Params form = {{"app_id", "1"}, {"from", sender}, {"name", "ファン"},
                            {"subject", "長いお問い合わせ"}, {"str", message}};
    httplib::MultipartFormDataItems parts;
    for (const auto& [name, value] : form) parts.push_back({name, value, "", ""});
    auto res = multipart ? Client().Post(Api("inquiry/send").c_str(), Bearer(Token()), parts)
                         : Client().Post(Api("inquiry/send").c_str(), Bearer(Token()), form);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    auto stored = StoredMessageFrom(*server_, sender);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), message.size());
    EXPECT_TRUE(*stored == message);
  }
}

TEST_F(ServerContract, InquiryDecodesTheUrlEncodedFormItself) {
  auto post = [](const std::string& body) {
    return Client().Post(Api("inquiry/send").c_str(), Bearer(Token()), body, "application/x-www-form-urlencoded");
  };
  std::string fields = "app_id=1&name=a+b&subject=%E8%B3%AA%E5%95%8F&";
  auto res = post(fields + "from=decoded%40example.com&from=second%40example.com&str=x%3dy=z+%2B%0A&str=later");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(StoredMessageFrom(*server_, "decoded@example.com"), "x=y=z +\n");
  EXPECT_EQ(StoredMessageFrom(*server_, "second@example.com"), std::nullopt);

  for (const char* str : {"%E3%8", "%zz", "100%", "%-1"}) {
    SCOPED_TRACE(str);
    ExpectJsonError(post(fields + "from=malformed%40example.com&str=" + str), 400);
  }
  EXPECT_EQ(StoredMessageFrom(*server_, "malformed@example.com"), std::nullopt);
}

TEST_F(ServerContract, InquiryRefusesMissingAndOversizedFields) {
  httplib::Params good = {{"app_id", "1"}, {"from", "a@b.c"}, {"name", "n"}, {"subject", "s"}, {"str", "m"}};
  struct Case {
    const char* what;
    std::string key;
    std::optional<std::string> value;  // nothing: field left out
    int status;
  };
  for (const Case& c : {Case{"no from", "from", std::nullopt, 400}, Case{"no str", "str", std::nullopt, 400},
                        Case{"no app_id", "app_id", std::nullopt, 400}, Case{"empty str", "str", "", 400},
                        Case{"subject too long", "subject", std::string(401, 's'), 400},
                        Case{"message too long", "str", std::string(6001, 'm'), 400},
                        Case{"Japanese message too long", "str", JapaneseText(2100), 400},
                        Case{"message not UTF-8", "str", "\xc3\x28", 400},
                        Case{"body over the limit", "str", std::string(70 * 1024, 'm'), 413}}) {
    SCOPED_TRACE(c.what);
    httplib::Params form = good;
    form.erase(c.key);
    if (c.value) form.emplace(c.key, *c.value);
    auto res = Client().Post(Api("inquiry/send").c_str(), Bearer(Token()), form);
    ExpectJsonError(res, c.status);
    if (res && c.status == 400) {
      EXPECT_NE(res->body.find("'" + c.key + "'"), std::string::npos) << res->body;
    }
  }
}

TEST_F(ServerContract, InquiryRefusesAChunkedBodyOverTheLimit) {
  std::string form = "app_id=1&from=chunked%40example.com&name=n&subject=s&str=" + std::string(70 * 1024, 'm');
  auto res = Client().Post(
      Api("inquiry/send").c_str(), Bearer(Token()),
      [&form](std::size_t offset, httplib::DataSink& sink) {
        if (offset == form.size()) {
          sink.done();
          return true;
        }
        return sink.write(form.data() + offset, std::min<std::size_t>(4096, form.size() - offset));
      },
      "application/x-www-form-urlencoded");
  ExpectJsonError(res, 413);
  EXPECT_EQ(StoredMessageFrom(*server_, "chunked@example.com"), std::nullopt);
}

// ---- status monitor ----

TEST_F(ServerContract, MaintenanceIsReflectedAtTheMonitor) {
  auto status = [] {
    auto res = Client().Get("/status");
    EXPECT_EQ(res->status, 200);
    return Json::parse(res->body);
  };
  Json before = status();
  EXPECT_TRUE(before.at("maintenances").is_array());
  EXPECT_TRUE(before.at("response_at").is_number_integer());

  server_->SetMaintenance(1, true, 1700000000, 1700003600);
  server_->SetMaintenance(7, false);
  Json during = status();
  ASSERT_EQ(during["maintenances"].size(), 2u);
  Json entry = during["maintenances"][0];
  EXPECT_EQ(entry, (Json{{"id", 1}, {"state", true}, {"time", true}, {"begin_at", 1700000000}, {"end_at", 1700003600}}));
  EXPECT_EQ(during["maintenances"][1]["state"], false);
  EXPECT_EQ(during["maintenances"][1]["time"], false);

  server_->SetMaintenance(1, false);
  Json after = status();
  EXPECT_EQ(after["maintenances"][0]["state"], false);
  EXPECT_EQ(after["maintenances"][0]["begin_at"], 0);
}

TEST(ServerCommands, MaintenanceRefusesBadArguments) {
  auto server = StartServer();
  if (!server) GTEST_SKIP() << kNoPostgres;
  auto maintenance = [&](std::vector<std::string> arguments) {
    std::vector<std::string> command = {"maintenance"};
    for (const auto& argument : server->StoreArguments()) command.push_back(argument);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Tessera::Testing::RunServerCommand(command);
  };
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--app", "1"},
           {"--app", "1", "--on", "--off"},
           {"--app", "x", "--on"},
           {"--app", "1", "--on", "--begin", "10"},
           {"--app", "1", "--on", "--begin", "20", "--end", "10"}}) {
    EXPECT_EQ(maintenance(arguments), 2) << arguments.back();
  }
  EXPECT_EQ(Tessera::Testing::RunServerCommand({"frobnicate"}), 2);
  EXPECT_EQ(maintenance({"--app", "1", "--on", "--begin", "2030-01-01 00:00:00", "--end", "2030-01-01 02:00:00"}), 0);
  httplib::Client client("127.0.0.1", server->Port());
  Json entry = Json::parse(client.Get("/status")->body)["maintenances"][0];
  EXPECT_EQ(entry["begin_at"], 1893456000);
  EXPECT_EQ(entry["end_at"], 1893456000 + 7200);
}

// ---- bad input and robustness ----

TEST_F(ServerContract, MalformedRequestsGetJsonErrorsAndTheServerStaysUp) {
  auto client = Client();
  ExpectJsonError(client.Get("/api/v1/nothing-here"), 404);
  ExpectJsonError(client.Get("/api/v2/news", Bearer(Token())), 404);
  ExpectJsonError(client.Post(Api("users/device_identifier").c_str(), "%%%&&&==&\xff", "application/x-www-form-urlencoded"), 400);
  ExpectJsonError(client.Post(Api("users/device_identifier").c_str(), "{\"app_id\":1}", "application/json"), 400);
  ExpectJsonError(client.Post(Api("users/device_identifier").c_str(), "--broken\r\n\r\n", "multipart/form-data; boundary=broken"), 400);
  ExpectJsonError(client.Post(Api("users/device_identifier").c_str(), std::string(100 * 1024, 'a'), "application/x-www-form-urlencoded"), 413);
  EXPECT_EQ(client.Get("/status")->status, 200);
}

TEST_F(ServerContract, TokensAndKeysNeverReachTheLog) {
  auto server = StartServer();
  if (!server) GTEST_SKIP() << kNoPostgres;
  httplib::Client client("127.0.0.1", server->Port());
  auto registered = client.Post("/api/v1/users/device_identifier",
                                httplib::Params{{"device_type", "other"}, {"device_token", "PUSH-SECRET"},
                                                {"fernet_token", ""}, {"app_id", "1"}, {"app_version", "2.0.4"}});
  std::string token = Json::parse(registered->body)["fernet_token"];
  httplib::Headers bearer = {{"Authorization", "Bearer " + token}};
  auto keyAnswer = client.Post("/api/v1/tickets/access_key", bearer, httplib::Params{{"ticket_id", "1"}});
  std::string key = Json::parse(keyAnswer->body)["key"];
  client.Get(("/api/v1/web/ticket?key=" + key).c_str());
  client.Get(("/api/v1/movies/m3u8?token=" + token + "&id=1").c_str());
  client.Get(("/api//v1/movies/mp4?token=" + token + "&id=1").c_str());
  client.Get("/api/v1/news", bearer);
  server->Stop();

  std::string log = server->LogText();
  EXPECT_NE(log.find("GET /api/v1/web/ticket 200"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /api/v1/movies/m3u8 200"), std::string::npos) << log;
  for (const std::string& secret : {token, key, std::string("PUSH-SECRET")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "secret in the log";
  }
}

// ---- concurrent requests ----


constexpr int kAtOnce = 24;

TEST_F(ServerContract, SimultaneousRegistrationsAllSucceedWithLiveTokens) {
  std::vector<std::string> existing(kAtOnce);
  for (auto& token : existing) token = NewToken();

  // Even slots present a token the server knows, odd slots one it does not.
  std::vector<int> statuses(2 * kAtOnce);
  std::vector<std::string> answered(2 * kAtOnce);
  RunAtOnce(2 * kAtOnce, [&](int i) {
    bool known = i % 2 == 0;
    auto res = Register(known ? existing[i / 2] : "unknown-token-" + std::to_string(i));
    statuses[i] = res ? res->status : 0;
    if (res && res->status == 200) answered[i] = Json::parse(res->body).at("fernet_token").get<std::string>();
  });

  std::set<std::string> renewed;
  for (int i = 0; i < 2 * kAtOnce; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(statuses[i], 200);
    if (i % 2 == 0) {
      EXPECT_EQ(answered[i], existing[i / 2]) << "a known token is kept";
    } else {
      EXPECT_TRUE(renewed.insert(answered[i]).second) << "every new token is distinct";
    }
    EXPECT_EQ(Client().Get(Api("news").c_str(), Bearer(answered[i]))->status, 200);
  }
}

TEST_F(ServerContract, SimultaneousTicketKeysAreEachSpentExactlyOnce) {
  std::vector<int> issueStatuses(kAtOnce);
  std::vector<std::string> keys(kAtOnce);
  const std::string& token = Token();
  RunAtOnce(kAtOnce, [&](int i) { keys[i] = AccessKey(Client(), token, "1", &issueStatuses[i]); });
  for (int status : issueStatuses) ASSERT_EQ(status, 200);

  // Every key is opened twice at once: one page shows the form, the other is refused as used.
  std::vector<int> statuses(2 * kAtOnce);
  RunAtOnce(2 * kAtOnce, [&](int i) {
    auto res = Client().Get(("/api/v1/web/ticket?key=" + keys[i / 2]).c_str());
    statuses[i] = res ? res->status : 0;
  });
  for (int k = 0; k < kAtOnce; ++k) {
    SCOPED_TRACE(k);
    std::multiset<int> pair = {statuses[2 * k], statuses[2 * k + 1]};
    EXPECT_EQ(pair, (std::multiset<int>{200, 410}));
  }
}

TEST(ServerRestart, TokensAndContentSurviveARestart) {
  auto server = StartServer();
  if (!server) GTEST_SKIP() << kNoPostgres;
  httplib::Client client("127.0.0.1", server->Port());
  auto registered = client.Post("/api/v1/users/device_identifier",
                                httplib::Params{{"device_type", "other"}, {"device_token", ""}, {"fernet_token", ""},
                                                {"app_id", "1"}, {"app_version", "2.0.4"}});
  std::string token = Json::parse(registered->body)["fernet_token"];
  std::string before = client.Get("/api/v1/news", {{"Authorization", "Bearer " + token}})->body;

  server->Stop();
  EXPECT_FALSE(httplib::Client("127.0.0.1", server->Port()).Get("/status"));
  server->Restart();
  httplib::Client again("127.0.0.1", server->Port());
  auto after = again.Get("/api/v1/news", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
  EXPECT_EQ(after->body, before);
}

}  // namespace

// ---- the demo content the run command serves ----

namespace {

TEST(DemoContent, ImportsWithEverySectionAndEveryListedFileDownloads) {
  auto server = StartServer(TESSERA_SERVER_DEMO_CONTENT);
  if (!server) GTEST_SKIP() << kNoPostgres;
  httplib::Client client("127.0.0.1", server->Port());
  auto registered = client.Post("/api/v1/users/device_identifier",
                                httplib::Params{{"device_type", "other"}, {"device_token", ""}, {"fernet_token", ""},
                                                {"app_id", "1"}, {"app_version", "2.0.4"}});
  ASSERT_EQ(registered->status, 200);
  std::string token = Json::parse(registered->body)["fernet_token"];
  httplib::Headers bearer = {{"Authorization", "Bearer " + token}};
  auto list = [&](const char* endpoint) { return Json::parse(client.Get(("/api/v1/" + std::string(endpoint)).c_str(), bearer)->body); };

  Json news = list("news"), columns = list("columns"), gallery = list("gallery"), musics = list("musics"),
       movies = list("movies"), tickets = list("tickets"), policies = list("policies");
  EXPECT_GE(news.size(), 12u);
  EXPECT_GE(columns.size(), 12u);
  EXPECT_EQ(tickets.size(), 5u);
  EXPECT_EQ(gallery.size(), 20u);
  EXPECT_EQ(musics.size(), 3u);
  for (const auto& album : musics) {
    EXPECT_GE(album["items"].size(), 4u);
    EXPECT_LE(album["items"].size(), 6u);
  }
  EXPECT_EQ(movies.size(), 5u);
  ASSERT_EQ(policies.size(), 1u);

  std::vector<std::string> paths = {policies[0]["privacy_filepath"], policies[0]["service_filepath"]};
  auto collect = [&](const Json& files) {
    for (const auto& f : files) paths.push_back(f["filepath"]);
  };
  for (const auto& item : news) collect(item["files"]);
  for (const auto& item : columns) collect(item["files"]);
  for (const auto& item : gallery) {
    collect(item["images"]);
    collect(item["thumbs"]);
  }
  for (const auto& album : musics) {
    collect(album["files"]);
    for (const auto& song : album["items"]) {
      collect(song["files"]);
      collect(song["lyrics"]);
    }
  }
  for (const auto& movie : movies) {
    collect(movie["files"]);
    collect(movie["items"]);
  }
  for (const auto& path : paths) {
    auto headers = bearer;
    headers.emplace("Filepath", path);
    auto res = client.Get("/api/v1/apps/download", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_FALSE(res->body.empty()) << path;
  }
  // Articles reference their pictures relative to "index.md", so the pictures lie beside it.
  std::string article = news[0]["files"][0]["filepath"];
  EXPECT_EQ(article.substr(article.size() - 9), "/index.md");
  for (const auto& movie : movies) {
    std::string id = movie["id"];
    auto playlist = client.Get(("/api/v1/movies/m3u8?token=" + token + "&id=" + id).c_str());
    ASSERT_EQ(playlist->status, 200) << id;
    for (const auto& segment : SegmentAddresses(playlist->body)) {
      auto res = client.Get(("/api/v1/movies/" + segment).c_str());
      EXPECT_EQ(res->status, 200) << segment;
      EXPECT_EQ(res->body[0], 'G') << "an MPEG-TS packet starts with the sync byte 0x47";
    }
  }
}

}  // namespace
