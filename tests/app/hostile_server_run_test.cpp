// The tessera executable, headless, against a fixture server that answers the
// registration with a body that does not parse and holds a new token, in a
// cache that a killed writer left a staged token in, and whose news list does
// not parse at first and then holds a megabyte title and empty fields. The
// whole stdout and log file are searched for every secret the run had.

#include "tests/support/fixture_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kStoredToken = "tok-stored-71c0e3aa";
constexpr const char* kServerToken = "tok-served-2b9f64d1";
constexpr const char* kBom = "\xEF\xBB\xBF";

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

pid_t EndedProcess() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class HostileServerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tessera-hostile-run-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    cache_ = dir_ / "cache" / "tessera";
    fs::create_directories(cache_);
    fs::permissions(cache_, fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The shipped configuration with its addresses turned to the fixture server.
  fs::path Configuration() const {
    std::string text = ReadWhole(TESSERA_SOURCE_DIR "/resources/config.yml");
    text = std::regex_replace(text, std::regex("http://127\\.0\\.0\\.1:8080/"), server_.Url("/"));
    text = std::regex_replace(text, std::regex("RequestTimeout: 30"), "RequestTimeout: 5");
    Write(dir_ / "config.yml", text);
    return dir_ / "config.yml";
  }

  // Runs the app with the user's directories below dir_; returns its exit code and stdout.
  std::pair<int, std::string> RunApp(const std::string& script) {
    Write(dir_ / "script.txt", script);
    std::string command = "env HOME=" + (dir_ / "home").string() + " XDG_CACHE_HOME=" + (dir_ / "cache").string() +
                          " XDG_CONFIG_HOME=" + (dir_ / "config").string() + " " + TESSERA_APP +
                          " --headless --fast --config " + Configuration().string() + " --log " +
                          (dir_ / "app.log").string() + " --script " + (dir_ / "script.txt").string() + " 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  }

  fs::path dir_;
  fs::path cache_;
  FixtureServer server_;
};

TEST_F(HostileServerRun, NoTokenReachesStdoutOrTheLogFileAndTheStoredTokenStays) {
  server_.Route("GET", "/status", Reply{.body = "{}"});
  // A new token, then a byte that is not UTF-8: the answer does not parse.
  server_.Route("POST", "/api/v1/users/device_identifier",
                Reply{.body = std::string(R"({"fernet_token": ")") + kServerToken + "\xC0\", \"member_id\": \"m1\"}"});
  Write(cache_ / "device_identifier.txt", std::string(kBom) + kStoredToken);
  const fs::path leftover = cache_ / (".device_identifier.txt.tmp-" + std::to_string(EndedProcess()) + "-Ab12Cd");
  Write(leftover, std::string(kBom) + "tok-leftover-0d1e2f");

  // The news list: first an answer that does not parse (no list was ever
  // stored: the alert), then one with a megabyte title and empty fields.
  std::atomic<int> newsRequests = 0;
  server_.Route("GET", "/api/v1/news", [&newsRequests](const SeenRequest&) {
    if (newsRequests++ == 0) return Reply{.body = R"([{"id": 1, "title": "cut off)"};
    const std::string megabyteTitle(1 << 20, 'M');
    return Reply{.body = R"([{"id": 1, "app_id": 1, "title": ")" + megabyteTitle +
                         R"(", "body": "", "summary": "", "publish_at": "", "created_at": "", "updated_at": "",
                              "files": []},
                             {"id": 2, "app_id": 1, "title": "", "body": "", "summary": "", "publish_at": "",
                              "created_at": "", "updated_at": "", "files": []}])"};
  });

  // Two runs, each to the news screen: the first gets the answer that does
  // not parse and the alert, the second the list with the megabyte title.
  const std::string toNews =
      "wait-log アプリ初期化処理完了 60000\n"
      "wait-log start button showed 60000\n"
      "tap TapToStartButton\n"
      "wait-log ホームメニュー表示 30000\n"
      "tap NewsButton\n";
  auto [code, output] = RunApp(toNews +
                               "wait-log 取得失敗 30000\n"
                               "wait 500\n"
                               "tap-text OK\n"
                               "wait-log Newsスクリーン表示完了 30000\n"
                               "quit\n");
  ASSERT_EQ(code, 0) << output.substr(0, 20000);
  const std::string log = ReadWhole(dir_ / "app.log");
  auto [secondCode, secondOutput] = RunApp(toNews +
                                           "wait-log Newsスクリーン表示完了 30000\n"
                                           "wait 1000\n"
                                           "quit\n");
  ASSERT_EQ(secondCode, 0) << secondOutput.substr(0, 20000);
  const std::string secondLog = ReadWhole(dir_ / "app.log");
  EXPECT_EQ(newsRequests.load(), 2);
  EXPECT_THAT(secondLog, HasSubstr("スクロールデータ読み込み開始")) << "the rows were made";
  EXPECT_LT(secondLog.size(), 1u << 20) << "the megabyte title is not written out whole";
  EXPECT_THAT(log, HasSubstr("書きかけのまま残ったファイルを削除しました : 1 件"));
  EXPECT_THAT(log, HasSubstr("JSON の解析に失敗しました : [json.exception.parse_error.101] parse error at line 1"));
  EXPECT_THAT(log, HasSubstr("データ取得に失敗したが、ローカルデータがある場合"));
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_EQ(ReadWhole(cache_ / "device_identifier.txt"), std::string(kBom) + kStoredToken);

  // The secrets were in play: the stored token and the push token were sent
  // at each start, and the stored token with each news request.
  const std::string pushToken = ReadWhole(dir_ / "config" / "tessera" / "push-token");
  ASSERT_EQ(pushToken.size(), 32u);
  ASSERT_EQ(server_.Count("/api/v1/users/device_identifier"), 2u);
  for (const auto& request : server_.Requests()) {
    if (request.path == "/api/v1/news") EXPECT_THAT(request.Header("Authorization").value_or(""), HasSubstr(kStoredToken));
    if (request.path != "/api/v1/users/device_identifier") continue;
    EXPECT_EQ(request.Param("fernet_token"), kStoredToken);
    EXPECT_EQ(request.Param("device_token"), pushToken);
  }
  for (const std::string& secret : {std::string(kStoredToken), std::string(kServerToken), std::string("tok-served"),
                                    std::string("tok-leftover"), pushToken}) {
    for (const std::string* printed : {&output, &secondOutput}) EXPECT_THAT(*printed, Not(HasSubstr(secret))) << "stdout";
    for (const std::string* file : {&log, &secondLog}) EXPECT_THAT(*file, Not(HasSubstr(secret))) << "log file";
  }
}

}  // namespace
}  // namespace Tessera::Test
