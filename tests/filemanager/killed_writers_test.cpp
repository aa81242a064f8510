// Processes killed while they download into the cache and rewrite the token
// file: each next start removes what they left, and no cached file is ever torn.

#include "store/FileManager.h"
#include "tests/filemanager/cache_test_support.h"
#include "tests/support/fixture_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

// Each round of the test starts a real child process, reads two progress lines from its pipe,
// kills it with SIGKILL and counts the hidden staging files it left in the cache. That count is
// carried into the next round, where the new child must report having removed exactly as many. The
// fixture server sends two files whole and stalls the third half way, so every kill finds at least
// one unfinished download. A last start inside the test process clears the remains of the final
// round, after which each cached file that exists is compared with the body served for it.
extern char** environ;

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The cache_writer helper as a child process with its stdout on a pipe.
class Writer {
 public:
  explicit Writer(const std::vector<std::string>& arguments) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the write end as its stdout and drops the read end; its stderr is discarded,
    // so only protocol lines can reach ReadLine.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    std::string program = CACHE_WRITER;
    argv.push_back(program.data());
    // argv needs writable char pointers, so the arguments are copied into strings that must stay
    // alive and unmoved until posix_spawn returns.
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // With the parent's copy of the write end closed above, read() reports end of file once the
    // child is gone. Were it left open, ReadLine would wait out its whole limit instead.
    out_ = out[0];
    if (failed) throw std::runtime_error("cannot start " + program);
  }
  ~Writer() {
    Kill();
    ::close(out_);
  }

  // The next line the child writes; empty when none comes within `limit`.
  std::string ReadLine(std::chrono::milliseconds limit = 30s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      // Buffered text is served before the pipe is polled, because one read may bring several
      // lines: after "removed 0\nstaging\n" the second call returns "staging" without touching the
      // pipe.
      if (auto end = buffered_.find('\n'); end != std::string::npos) {
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{.fd = out_, .events = POLLIN, .revents = 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
      char chunk[256];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      // End of file and read errors also give an empty string, and a last line without its newline
      // is not returned.
      if (n <= 0) return {};
      buffered_.append(chunk, static_cast<size_t>(n));
    }
  }

  void Kill() {
    // Makes a second call harmless, as when the destructor follows an explicit Kill. It also keeps
    // kill() from getting -1, which would signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// A body no prefix of which equals another's: a torn file cannot pass for whole.
std::string Pattern(char seed, size_t size) {
  std::string body(size, '\0');
  // The product is reduced before the seed is added, so the bytes repeat only every 251 positions.
  // With seed 'a' (97) they run 97, 104, 111, and at i = 36 the value is 97 + 252 % 251 = 98.
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>(seed + i * 7 % 251);
  return body;
}

enum class Kind { Stalled, Download, Token };

// Counts only names that start with a dot. A name with neither of the two known prefixes counts as
// Download, and a kind that was not found has no entry in the map.
std::map<Kind, int> LeftoversByKind(const fs::path& cache) {
  std::map<Kind, int> found;
  for (const auto& entry : fs::recursive_directory_iterator(cache)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with(".")) continue;
    if (name.starts_with(".device_identifier.txt.tmp-"))
      ++found[Kind::Token];
    else if (name.starts_with(".video.mp4.tmp-"))
      ++found[Kind::Stalled];
    else
      ++found[Kind::Download];
  }
  return found;
}

class KilledWriters : public CacheTest {
 protected:
  FixtureServer server_;
};

TEST_F(KilledWriters, ThirtyKillsThenOneStartLeaveNoStagingFileAndNoTornFile) {
  Configure({.apiUrl = server_.Url("/api/"), .monitorUrl = server_.Url("/status"), .requestTimeoutSeconds = 30});
  const std::map<std::string, std::string> bodies = {
      {"fx/news/1/index.md", Pattern('a', 3 << 20)},
      {"fx/gallery/2/a.png", Pattern('b', 2 << 20)},
      {"fx/Movie/3/video.mp4", Pattern('c', 4 << 20)},
  };
  server_.Route("GET", "/api/v1/apps/download", [&bodies](const SeenRequest& request) {
    // The Filepath header selects the body, since all three downloads share one URL. A path that
    // is not in the map makes at() throw.
    const std::string path = request.Header("Filepath").value_or("");
    Reply reply{.body = bodies.at(path), .contentType = "application/octet-stream"};
    // The movie stops half way until the writer is killed; the others flow.
    if (path == "fx/Movie/3/video.mp4") reply.stallAfter = reply.body.size() / 2, reply.stall = 60s;
    return reply;
  });

  const std::vector<std::string> arguments = {cache_.string(), (dir_ / "resources").string(), "fx/Movie/3/video.mp4",
                                              "fx/news/1/index.md", "fx/gallery/2/a.png"};
  std::map<Kind, int> seen;
  int leftBehind = 0;
  for (int kill = 0; kill < 30; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill + 1));
    Writer writer(arguments);
    std::string removed = writer.ReadLine();
    ASSERT_THAT(removed, ::testing::StartsWith("removed "));
    // "removed " is eight characters long, so the number starts at index 8. The first round
    // expects 0, and each later one the total of the round before.
    EXPECT_EQ(std::stoi(removed.substr(8)), leftBehind) << "the start removes what the last kill left";
    // The kill has to wait for this line, because the check below counts on the stalled download's
    // staging file being there already.
    ASSERT_EQ(writer.ReadLine(), "staging");
    writer.Kill();

    auto left = LeftoversByKind(cache_);
    EXPECT_EQ(left[Kind::Stalled], 1) << "the stalled download's one staging file";
    leftBehind = 0;
    // seen adds up over all rounds while leftBehind covers this one alone: one Stalled and two
    // Download files make 3, so the next child must print "removed 3".
    for (auto [kind, count] : left) seen[kind] += count, leftBehind += count;
  }
  // The movie's part stays behind every time; a kill lands inside a token write
  // often enough that thirty of them always catch one.
  EXPECT_EQ(seen[Kind::Stalled], 30);
  EXPECT_GT(seen[Kind::Token], 0);

  InitFileManager();  // one more start
  EXPECT_TRUE(harness_.log().Contains(fmt::format("書きかけのまま残ったファイルを削除しました : {} 件", leftBehind)));
  EXPECT_TRUE(LeftoversByKind(cache_).empty());
  EXPECT_FALSE(fs::exists(cache_ / "Movie/3/video.mp4"));
  // A file may be missing, as a kill can come before its download ends, but one that exists must
  // be whole. Comparing inside EXPECT_TRUE keeps megabytes of content out of a failure message.
  for (const auto& [path, body] : bodies) {
    auto local = File::Manager::LocalPath(path);
    if (fs::exists(*local)) {
      EXPECT_TRUE(ReadFile(*local) == body) << *local << " is torn";
    }
  }
  EXPECT_TRUE(fs::exists(cache_ / "news/1/index.md")) << "no download ever completed";
  // The pattern must match the whole file: a UTF-8 byte order mark, the prefix and exactly eight
  // digits, so a token cut short fails.
  EXPECT_THAT(ReadFile(TokenFile()), ::testing::MatchesRegex("\xEF\xBB\xBFtok-kill-[0-9]{8}"));
  EXPECT_EQ(fs::status(TokenFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace Tessera::Test
