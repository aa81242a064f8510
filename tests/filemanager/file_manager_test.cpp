// The file manager: finding the cache root, batches of content downloads
// against a loopback server, local paths, text reads, the token cache and
// clearing the cache.

#include "store/FileManager.h"

#include "platform/http.h"
#include "platform/json.h"
#include "server/testing/reference_server.h"
#include "tests/filemanager/cache_test_support.h"
#include "tests/support/fixture_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using File::Manager;
using ::testing::HasSubstr;
using ::testing::Not;

// Also searched for in the log, where it must not appear, so it has to be a text that no log line
// contains by chance.
constexpr const char* kToken = "tok-3f9a1c7e5b";

// ---- the cache root ----

class FileManagerInit : public CacheTest {};

TEST_F(FileManagerInit, DesktopAdoptsTheTemporaryCacheDirectoryAfter300ms) {
  std::string expected = cache_.string() + "/";
  EXPECT_FALSE(Manager::IsInitialized());
  // The path can be read before Init has run and ends in a slash; only IsInitialized tells whether
  // the start is over.
  EXPECT_EQ(Manager::CacheDirectoryPath(), expected);

  int completions = 0;
  Manager::Init([&] { ++completions; });
  harness_.RunFrames(17, 0.0167);  // 284 ms
  EXPECT_FALSE(Manager::IsInitialized());
  EXPECT_EQ(completions, 0);
  harness_.RunFrames(3, 0.0167);   // 334 ms: set up at 300 ms, adopted in the next 10 ms poll
  EXPECT_TRUE(Manager::IsInitialized());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(Manager::CacheDirectoryPath(), expected);
  // Another half second of frames would expose a later poll that runs the callback again.
  harness_.RunFrames(30);
  EXPECT_EQ(completions, 1);
}

TEST_F(FileManagerInit, AndroidAsksThePluginOnceAfter1000ms) {
  device_->platform = engine::RuntimePlatform::Android;
  auto& plugin = engine::DeviceInfo::install(std::make_unique<TestDeviceInfo>((dir_ / "android").string()));

  int completions = 0;
  Manager::Init([&] { ++completions; });
  harness_.RunFrames(55, 0.0167);  // 918 ms
  EXPECT_EQ(plugin.calls, 0);
  // 65 frames in all are about 1086 ms, past the 1000 ms wait.
  harness_.RunFrames(10, 0.0167);
  EXPECT_EQ(plugin.calls, 1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(Manager::CacheDirectoryPath(), (dir_ / "android").string() + "/");
  EXPECT_TRUE(harness_.log().Contains("Get CachePath : " + (dir_ / "android").string() + "/"));

  // A second Init completes again for its own caller but reuses the path found before. The 70
  // frames, about 1169 ms, would be long enough for another wait and another call to the plug-in.
  Manager::Init([&] { ++completions; });
  harness_.RunFrames(70, 0.0167);
  EXPECT_EQ(plugin.calls, 1);
  EXPECT_EQ(completions, 2);
}

// The id of a process that has ended.
pid_t EndedProcess() {
  pid_t child = ::fork();
  // _exit skips the exit handlers and stream flushing that the child has inherited from the test
  // process, which would otherwise run twice.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The id is returned only after waitpid has reaped the child. Until then the system still keeps
  // an entry for it, and a probe by process id would find it.
  return child;
}

TEST_F(FileManagerInit, StartRemovesTheStagingFilesOfWritersThatAreGoneBeforeItCompletes) {
  const std::string gone = std::to_string(EndedProcess());
  const std::string self = std::to_string(::getpid());
  const fs::path outside = dir_ / "outside";
  // A leftover is recognised by its hidden name with .tmp- or .part- in it, and the number that
  // follows is the writer's process id. The file goes if no such process is running; the last
  // entry carries no id and goes as well.
  const std::vector<fs::path> abandoned = {
      cache_ / (".device_identifier.txt.tmp-" + gone + "-Ab12Cd"),
      cache_ / "news/1" / (".index.md.tmp-" + gone + "-Xy34Zw"),
      cache_ / (".a.png.part-" + gone + "-3"),                             // an earlier build's download
      cache_ / (".a.png.part-" + gone + "-3.part-" + gone + "-9"),         // and its client's part
      cache_ / ".device_identifier.txt.tmp-Qw12Er",                         // an earlier build's, no writer
  };
  // Near misses, each short of an abandoned file in one respect: the writer still runs, the name
  // is not a staging name, or the file lies outside the cache.
  const std::vector<fs::path> kept = {
      cache_ / (".device_identifier.txt.tmp-" + self + "-Zx98Cv"),  // this process writes it
      cache_ / ".device_identifier.txt.tmp-1-Zx98Cv",               // process 1 runs as long as the system
      cache_ / "news/1/index.md",
      cache_ / "news/1" / ("index.md.tmp-" + gone + "-Ab12Cd"),     // not a hidden name: content
      cache_ / ("." + gone + ".tmp"),
      outside / (".index.md.tmp-" + gone + "-Ab12Cd"),              // reached only through a link
  };
  for (const auto& file : abandoned) WriteFile(file, "part");
  for (const auto& file : kept) WriteFile(file, "keep");
  // A directory with a staging name, to show that only files are taken away.
  fs::create_directories(cache_ / (".dir.tmp-" + gone + "-Ab12Cd"));
  // Makes the outside directory reachable from the cache, so a walk that followed links would
  // delete the staging name in it.
  fs::create_directory_symlink(outside, cache_ / "linked");

  Configure({.apiUrl = "http://127.0.0.1:9/api/", .monitorUrl = "http://127.0.0.1:9/status"});
  std::optional<size_t> leftAtCompletion;
  Manager::Init([&] {
    // Counted inside the callback: a removal that finished shortly after completion would pass if
    // the count were taken later.
    leftAtCompletion = std::ranges::count_if(abandoned, [](const fs::path& file) { return fs::exists(file); });
  });
  ASSERT_TRUE(harness_.RunUntil([&] { return leftAtCompletion.has_value(); }, 200));
  EXPECT_EQ(*leftAtCompletion, 0u);
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_directory(cache_ / (".dir.tmp-" + gone + "-Ab12Cd")));
  // The number is the size of the abandoned list and changes with it. cache_writer searches its
  // log for the same wording, so the two have to be changed together.
  EXPECT_TRUE(harness_.log().Contains("書きかけのまま残ったファイルを削除しました : 5 件"));
}

// ---- paths and small helpers ----

TEST(FileManagerPaths, RemoveAppPathDropsTheFirstSegment) {
  // The text up to and including the first slash is cut. "/b/c" therefore loses an empty first
  // segment and gives "b/c", while "a", which has no slash, gives an empty string.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"x/news/3/index.md", "news/3/index.md"}, {"a/b/c", "b/c"}, {"a", ""}, {"/b/c", "b/c"}, {"", ""},
               {"a/", ""}};
  for (const auto& c : cases) EXPECT_EQ(Manager::RemoveAppPath(c.in), c.out) << c.in;
}

class FileManagerFiles : public CacheTest {};

TEST_F(FileManagerFiles, LocalPathRefusesWhatLeavesTheRootOrLandsOnTheAppsOwnFiles) {
  // The configuration written here holds the names of the token file and of the two list files
  // that the table below refuses. No request is sent to the address.
  Configure({.apiUrl = "http://127.0.0.1:9/api/", .monitorUrl = "http://127.0.0.1:9/status"});
  InitFileManager();
  const std::string root = cache_.string() + "/";
  // The first segment is dropped from the result but still checked: ".fx/news/1/index.md" is
  // refused although "news/1/index.md" would be a fine local path, and "/etc/passwd" is refused
  // for its empty first segment. The entry with an explicit length of 6 needs it, because a string
  // built from the bare literal would end at the zero byte and become "fx/a".
  struct Case {
    std::string serverPath;
    std::optional<std::string> local;  // below the root; nullopt: refused
  } cases[] = {
      {"fx/news/1/index.md", "news/1/index.md"},
      {"fx/news/device_identifier.txt", "news/device_identifier.txt"},  // only the root's own is the token file
      {"fx/musics_list.json.bak", "musics_list.json.bak"},
      {"fx/news/a.b", "news/a.b"},
      // leaving the root
      {"fx/../etc/passwd", {}}, {"fx/news/../../x", {}}, {"/etc/passwd", {}}, {"fx//etc/passwd", {}},
      {"fx/./a", {}}, {"fx/a/..", {}}, {"../x/y", {}}, {std::string("fx/a\0b", 6), {}},
      // naming nothing
      {"fx", {}}, {"fx/", {}}, {"fx/news/", {}}, {"", {}},
      // hidden names, our own staging names among them
      {"fx/.hidden", {}}, {".fx/news/1/index.md", {}}, {"fx/news/.index.md.tmp-4242-Ab12Cd", {}},
      {"fx/.device_identifier.txt.tmp-4242-Ab12Cd", {}}, {"fx/news/.index.md.part-4242-0", {}},
      // the token file and the section list files, in any case, and below them
      {"fx/device_identifier.txt", {}}, {"tessera/device_identifier.txt", {}}, {"fx/DEVICE_Identifier.TXT", {}},
      {"fx/device_identifier.txt/x", {}}, {"fx/musics_list.json", {}}, {"fx/movies_list.json/1/a.png", {}},
  };
  for (const auto& c : cases) {
    std::optional<fs::path> expected;
    // For a refused path expected stays empty, which is also how LocalPath reports a refusal.
    if (c.local) expected = fs::path(root + *c.local);
    EXPECT_EQ(Manager::LocalPath(c.serverPath), expected) << c.serverPath;
  }
}

TEST_F(FileManagerFiles, SafeCreateDirectoryCreatesParentsOnce) {
  fs::path path = cache_ / "a" / "b" / "c";
  EXPECT_EQ(Manager::SafeCreateDirectory(path), path);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_TRUE(harness_.log().Contains(path.string() + " を作成します。"));
  // An empty result means that the directory was already there and nothing had to be created, so
  // no second line is logged either.
  EXPECT_EQ(Manager::SafeCreateDirectory(path), std::nullopt);
  EXPECT_EQ(harness_.log().Count(" を作成します。"), 1u);
}

TEST_F(FileManagerFiles, OpenTextFileReadsOrSaysReadError) {
  WriteFile(cache_ / "news" / "1" / "index.md", "# 見出し\n本文");
  EXPECT_EQ(Manager::OpenTextFile(cache_ / "news" / "1" / "index.md"), "# 見出し\n本文");

  fs::path missing = cache_ / "missing.md";
  // A failure is returned as text in place of the content and is not thrown.
  EXPECT_EQ(Manager::OpenTextFile(missing), "READ ERROR: " + missing.string() + " : No such file or directory");
  // On Linux a directory can be opened for reading and fails only at the first read, so this
  // reaches a different error than the missing file does.
  EXPECT_EQ(Manager::OpenTextFile(cache_), "READ ERROR: " + cache_.string() + " : Is a directory");
  // Path and reason are given in development builds only; otherwise the text is cut down to the
  // bare marker.
  device_->development = false;
  EXPECT_EQ(Manager::OpenTextFile(missing), "READ ERROR");
}

TEST_F(FileManagerFiles, DelayFiresOnceUnlessCancelled) {
  int fired = 0, cancelled = 0;
  // The returned handle is dropped at once and the callback still comes: losing a handle does not
  // cancel the delay, only Cancel does.
  Manager::Delay(100, [&] { ++fired; });
  auto handle = Manager::Delay(100, [&] { ++cancelled; });
  // Five frames are 83.5 ms, just short of the 100 ms delay, so the cancel below comes while both
  // are still pending.
  harness_.RunFrames(5, 0.0167);
  EXPECT_EQ(fired, 0);
  handle.Cancel();
  harness_.RunFrames(30);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelled, 0);
}

TEST_F(FileManagerFiles, DeleteDirectoryRemovesReadOnlyTrees) {
  fs::path tree = cache_ / "tree";
  WriteFile(tree / "a.txt", "a");
  WriteFile(tree / "sub" / "b.txt", "b");
  fs::permissions(tree / "a.txt", fs::perms::owner_read, fs::perm_options::replace);
  // Removing an entry needs write permission on the directory that holds it. The two directories
  // without it, more than the read-only file, are what would stop a plain recursive removal.
  fs::permissions(tree / "sub", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  fs::permissions(tree, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  Manager::DeleteDirectory(tree);
  EXPECT_FALSE(fs::exists(tree));
  Manager::DeleteDirectory(cache_ / "never-there");  // no throw, nothing to do
}

TEST_F(FileManagerFiles, TokenIsReadOnceWithoutItsByteOrderMark) {
  Configure({.apiUrl = "http://127.0.0.1:9/api/", .monitorUrl = "http://127.0.0.1:9/status"});
  InitFileManager();
  // No token file exists yet. The empty answer must not be remembered, or the token written next
  // would not be seen.
  EXPECT_EQ(Manager::GetFernetToken(), "");
  WriteTokenFile(kToken);
  EXPECT_EQ(Manager::GetFernetToken(), kToken);
  WriteTokenFile("a-later-token");
  // The first token found stays in memory, so a later change of the file goes unnoticed here,
  // while ReadDeviceIdentifierFile goes back to the file.
  EXPECT_EQ(Manager::GetFernetToken(), kToken);
  EXPECT_EQ(Manager::ReadDeviceIdentifierFile(), "a-later-token");
}

TEST_F(FileManagerFiles, ClearCacheEmptiesTheDirectoryButKeepsTheCachedToken) {
  Configure({.apiUrl = "http://127.0.0.1:9/api/", .monitorUrl = "http://127.0.0.1:9/status"});
  InitFileManager();
  WriteTokenFile(kToken);
  // Brings the token into memory while its file still exists; the last token check depends on it.
  ASSERT_EQ(Manager::GetFernetToken(), kToken);
  WriteFile(cache_ / "news" / "1" / "index.md", "x");
  WriteFile(cache_ / "Movie" / "2" / "v.mp4", "x");
  // Without write permission on this directory its file cannot be deleted until the mode has been
  // changed back.
  fs::permissions(cache_ / "Movie" / "2", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);

  Manager::ClearCache();
  // The root itself has to survive, since the manager stays initialised on it and later downloads
  // are written below it.
  EXPECT_TRUE(fs::exists(cache_));
  EXPECT_TRUE(fs::is_empty(cache_));
  EXPECT_FALSE(fs::exists(TokenFile()));
  EXPECT_EQ(Manager::GetFernetToken(), kToken);
  EXPECT_TRUE(Manager::IsInitialized());
}

// Links in the cache go as links: what they point at outside the cache keeps
// its content and its read-only mode, whether the link sits in the root or
// deeper, and whether it names a file or a directory.
TEST_F(FileManagerFiles, ClearCacheRemovesLinksButNotWhatTheyPointAt) {
  fs::path outside = dir_ / "outside";
  WriteFile(outside / "keep.txt", "mine");
  WriteFile(outside / "folder" / "inner.txt", "also mine");
  const auto readOnly = fs::perms::owner_read;
  // fs::permissions follows links by default, so clearing that opened up modes through a link
  // would change the target. Read-only targets make such a change visible even where the content
  // survives.
  fs::permissions(outside / "keep.txt", readOnly, fs::perm_options::replace);
  fs::permissions(outside / "folder" / "inner.txt", readOnly, fs::perm_options::replace);
  WriteFile(cache_ / "news" / "1" / "index.md", "x");
  fs::create_symlink(outside / "keep.txt", cache_ / "root-file-link");
  fs::create_symlink(outside / "folder", cache_ / "root-folder-link");
  fs::create_symlink(outside / "keep.txt", cache_ / "news" / "1" / "deep-file-link");
  fs::create_symlink(outside / "folder", cache_ / "news" / "deep-folder-link");

  Manager::ClearCache();
  EXPECT_TRUE(fs::is_empty(cache_)) << "every link goes with the rest";
  EXPECT_EQ(ReadFile(outside / "keep.txt"), "mine");
  EXPECT_EQ(ReadFile(outside / "folder" / "inner.txt"), "also mine");
  EXPECT_EQ(fs::status(outside / "keep.txt").permissions() & fs::perms::all, readOnly);
  EXPECT_EQ(fs::status(outside / "folder" / "inner.txt").permissions() & fs::perms::all, readOnly);
}

TEST_F(FileManagerFiles, ReplaceFileAtomicallyWritesOwnerOnlyAndLeavesNothingBeside) {
  fs::path file = cache_ / "token.txt";
  WriteFile(file, "old");
  Manager::ReplaceFileAtomically(file, "new");
  EXPECT_EQ(ReadFile(file), "new");
  // The mode comes from the replacement and not from the old file, which was created with the
  // process's default mode.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // One entry is the file itself, so the staging file used for the replacement is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache_), fs::directory_iterator()), 1);

  // Missing parent directories are not created here, unlike in the test's own WriteFile; the
  // failure reaches the caller as an exception.
  EXPECT_THROW(Manager::ReplaceFileAtomically(cache_ / "no-such-dir" / "f", "x"), std::system_error);
}

// ---- downloads ----

class FileManagerDownloads : public CacheTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it creates cache_ and resets the manager. The server is a
    // member and so exists before its address is asked for.
    CacheTest::SetUp();
    // One second lets a reply held back by 300 ms through and cuts off one held back by 3 s, as
    // the tests below need.
    Configure({.apiUrl = server_.Url("/api/"), .monitorUrl = server_.Url("/status"), .requestTimeoutSeconds = 1});
    InitFileManager();
    // Written after the start but before the first download, which is when the token is looked up.
    WriteTokenFile(kToken);
  }

  // Runs a batch; returns how often `done` ran and the virtual time it took.
  std::pair<int, double> RunBatch(const std::vector<std::string>& files) {
    int calls = 0;
    double start = harness_.engine().NowMs(), end = 0;
    Manager::DownloadFiles(files, [&] {
      ++calls;
      end = harness_.engine().NowMs();
    });
    // EXPECT and not ASSERT, because ASSERT returns without a value and can only be used in
    // functions returning void.
    EXPECT_TRUE(Await([&] { return calls > 0; }));
    harness_.RunFrames(120);  // a second call would come by now
    return {calls, end - start};
  }

  void ServeFiles(std::map<std::string, Reply> files) {
    // All downloads go to the same URL and name their file in the Filepath header, so the reply is
    // chosen by that header; an unlisted path gets a 404. The map is moved into the handler, which
    // outlives this call.
    server_.Route("GET", "/api/v1/apps/download", [files = std::move(files)](const SeenRequest& request) {
      auto found = files.find(request.Header("Filepath").value_or(""));
      return found == files.end() ? Reply{.status = 404, .body = "{}"} : found->second;
    });
  }

  FixtureServer server_;
};

TEST_F(FileManagerDownloads, AnEmptyBatchCallsBackBeforeReturning) {
  bool done = false;
  // No frame is run in this test, so done can only be true if the callback ran inside the call.
  Manager::DownloadFiles({}, [&] { done = true; });
  EXPECT_TRUE(done);
}

TEST_F(FileManagerDownloads, ABatchWhoseSecondFileFailsCompletesOnceAfterAllThree) {
  ServeFiles({{"fx/news/1/index.md", {.body = "one"}},
              {"fx/news/2/index.md", {.status = 500, .body = "{}"}},
              {"fx/gallery/3/a.png", {.body = "three", .delay = 300ms}}});
  auto [calls, tookMs] = RunBatch({"fx/news/1/index.md", "fx/news/2/index.md", "fx/gallery/3/a.png"});
  EXPECT_EQ(calls, 1);
  // Virtual milliseconds on the harness's clock, not real time: the batch may not report earlier
  // than one virtual second after its start.
  EXPECT_GE(tookMs, 1000);
  EXPECT_EQ(ReadFile(cache_ / "news/1/index.md"), "one");
  EXPECT_FALSE(fs::exists(cache_ / "news/2/index.md"));
  EXPECT_EQ(ReadFile(cache_ / "gallery/3/a.png"), "three");

  // Covers the request that failed as well: each one carries the token and the Accept header.
  for (const auto& request : server_.Requests()) {
    EXPECT_EQ(request.Header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(request.Header("Accept"), "application/json");
  }
  EXPECT_TRUE(harness_.log().Contains("fx/news/1/index.md ダウンロード開始"));
  EXPECT_TRUE(harness_.log().Contains("Filepath fx/news/1/index.md"));
  EXPECT_TRUE(harness_.log().Contains("response.StatusCode : 500 news/2/index.md"));
  EXPECT_TRUE(harness_.log().Contains(cache_.string() + "/news/1/index.md としてファイルを保存"));
  // The token travels in the Authorization header, but the log of sent headers must leave it out.
  EXPECT_THAT(harness_.log().All(), Not(HasSubstr(kToken)));
}

TEST_F(FileManagerDownloads, ADownloadIntoANewDirectoryLogsEachStepInOrder) {
  ServeFiles({{"fx/news/7/index.md", {.body = "seven"}}});
  // Drops what the start of the file manager has logged, since the lines are compared as a
  // complete list.
  harness_.log().Clear();
  RunBatch({"fx/news/7/index.md"});
  const std::string local = cache_.string() + "/news/7/index.md";
  std::vector<std::string> lines = harness_.log().Lines();
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("http: "); });  // the client's own
  // The line about saving comes before the one about creating the directory, so it announces the
  // save and does not prove that it worked. An added, dropped or reordered line fails the
  // comparison.
  EXPECT_EQ(lines, (std::vector<std::string>{
                                        "fx/news/7/index.md ダウンロード開始",
                                        "送信ヘッダー",
                                        "Accept application/json",
                                        "Filepath fx/news/7/index.md",
                                        "response.StatusCode : 200 news/7/index.md",
                                        local + " としてファイルを保存",
                                        cache_.string() + "/news/7 を作成します。",
                                    }));
  EXPECT_EQ(ReadFile(local), "seven");
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(cache_), fs::recursive_directory_iterator()), 4)
      << "news, news/7, its file and the token file, nothing staged";
}

TEST_F(FileManagerDownloads, AReDownloadReplacesTheFileAndAPathListedTwiceIsFetchedOnce) {
  // The old content is longer than the new on purpose: writing over it in place without cutting it
  // off would leave its tail behind "new".
  WriteFile(cache_ / "news/1/index.md", "an older and much longer content");
  ServeFiles({{"fx/news/1/index.md", {.body = "new"}}});
  auto [calls, tookMs] = RunBatch({"fx/news/1/index.md", "fx/news/1/index.md"});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ReadFile(cache_ / "news/1/index.md"), "new");
  EXPECT_EQ(server_.Count("/api/v1/apps/download"), 1u);
}

TEST_F(FileManagerDownloads, FailedDownloadsLeaveNoFileAndKeepTheOldOne) {
  WriteFile(cache_ / "news/9/index.md", "kept");
  WriteFile(cache_ / "news/8/index.md/inside", "a directory where the file should go");
  // Four ways to fail: a body cut off after 100 of 4096 bytes, a reply later than the one-second
  // timeout, a good reply whose target is taken by a directory, and an error status. None of them
  // may keep the batch from completing.
  ServeFiles({{"fx/news/1/index.md", {.body = std::string(4096, 'x'), .truncateAfter = 100}},
              {"fx/news/2/index.md", {.body = "late", .delay = 3s}},
              {"fx/news/8/index.md", {.body = "eight"}},
              {"fx/news/9/index.md", {.status = 401, .body = "{}"}}});
  auto [calls, tookMs] =
      RunBatch({"fx/news/1/index.md", "fx/news/2/index.md", "fx/news/8/index.md", "fx/news/9/index.md"});
  EXPECT_EQ(calls, 1);
  // Asks for the directory and not just the file: a first download that fails may not leave an
  // empty directory behind either.
  EXPECT_FALSE(fs::exists(cache_ / "news/1"));
  EXPECT_FALSE(fs::exists(cache_ / "news/2"));
  EXPECT_EQ(ReadFile(cache_ / "news/8/index.md/inside"), "a directory where the file should go");
  EXPECT_EQ(ReadFile(cache_ / "news/9/index.md"), "kept");
  for (const auto& entry : fs::recursive_directory_iterator(cache_))
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".part"))) << entry.path();
}

// Every entry below the directory with its mode and a file's bytes ("/" for a directory).
std::map<fs::path, std::string> Snapshot(const fs::path& directory) {
  // A map sorted by path, so two snapshots compare equal whatever order the directory iterator
  // happens to deliver.
  std::map<fs::path, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    // symlink_status gives the mode of the entry itself and does not follow a link.
    std::string mode = std::to_string(static_cast<int>(entry.symlink_status().permissions())) + ":";
    std::ifstream in(entry.path(), std::ios::binary);
    entries[entry.path()] = mode + (entry.is_directory() ? "/" : std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return entries;
}

// A server that answers every download with bytes of its own choosing.
TEST_F(FileManagerDownloads, HostilePathsAreNeverFetchedAndLeaveTheCacheAsItWas) {
  server_.Route("GET", "/api/v1/apps/download", Reply{.body = "attacker-chosen-token"});
  // Snapshots record modes, so the token file first gets the owner-only mode that
  // ReplaceFileAtomically writes; otherwise a mere change of mode could count as a difference.
  fs::permissions(TokenFile(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  WriteFile(cache_ / "news/1/index.md", "cached");
  const auto before = Snapshot(cache_);
  const std::string hostile[] = {
      "tessera/device_identifier.txt", "x/device_identifier.txt", "x/Device_Identifier.txt",
      "x/device_identifier.txt/inner", "x/musics_list.json", "x/movies_list.json/1/a.png",
      "x/.device_identifier.txt.tmp-1-Ab12Cd", "x/news/1/.index.md.tmp-4242-Ab12Cd", "x/.hidden",
      "x/./device_identifier.txt", "x/news/../device_identifier.txt", "x/../device_identifier.txt",
      "/device_identifier.txt", "x//device_identifier.txt", ".x/device_identifier.txt", "x",
  };
  for (const auto& path : hostile) {
    SCOPED_TRACE(path);
    harness_.log().Clear();
    auto [calls, tookMs] = RunBatch({path});
    // A refused path still counts as finished, so a caller waiting for the batch is not left
    // hanging.
    EXPECT_EQ(calls, 1);
    // The server's count runs on through the whole loop and must stay at zero, which is why the
    // ordinary download is left until after it.
    EXPECT_EQ(server_.Count("/api/v1/apps/download"), 0u) << "fetched";
    EXPECT_EQ(Snapshot(cache_), before);
    EXPECT_TRUE(harness_.log().Contains(path + " は保存先として使えないパスのため取得しません"));
  }
  // "x/../device_identifier.txt" would land here, one level above the cache and outside both
  // snapshots.
  EXPECT_FALSE(fs::exists(dir_ / "device_identifier.txt"));

  // The same server is fetched from for an ordinary path.
  RunBatch({"x/news/2/index.md"});
  // Shows that the zero counts above come from the refusals and not from a server that could not
  // be reached.
  EXPECT_EQ(ReadFile(cache_ / "news/2/index.md"), "attacker-chosen-token");
}

TEST_F(FileManagerDownloads, WithoutATokenFileNothingTakesItsPlace) {
  server_.Route("GET", "/api/v1/apps/download", Reply{.body = "x"});
  // SetUp has written the token file. With it gone, nothing on disk stands in the way of a file or
  // directory of that name.
  fs::remove(TokenFile());
  RunBatch({"x/device_identifier.txt/inner", "x/device_identifier.txt", "x/DEVICE_IDENTIFIER.TXT/a"});
  EXPECT_EQ(server_.Count("/api/v1/apps/download"), 0u);
  // Also rules out a directory named like the token file, which would keep the token from being
  // written there later.
  EXPECT_TRUE(fs::is_empty(cache_));
}

// Staging files anywhere below the directory.
std::vector<fs::path> StagingFiles(const fs::path& directory) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    // The leading dot is required, so content that merely has .tmp- in its name is not counted.
    if (name.starts_with(".") && (name.find(".tmp-") != std::string::npos || name.find(".part-") != std::string::npos))
      found.push_back(entry.path());
  }
  return found;
}

TEST_F(FileManagerDownloads, ADownloadInFlightIsStagedUnderOneNameBesideItsFile) {
  const std::string body(64 * 1024, 'b');
  // The server pauses for 400 ms after 1000 of the 65536 bytes. That is long enough to look at the
  // half-written download and short enough for the one-second timeout.
  ServeFiles({{"fx/news/5/index.md", {.body = body, .stallAfter = 1000, .stall = 400ms}}});
  bool done = false;
  Manager::DownloadFiles({"fx/news/5/index.md"}, [&] { done = true; });
  ASSERT_TRUE(Await([&] { return fs::exists(cache_ / "news/5") && !StagingFiles(cache_).empty(); }));
  std::vector<fs::path> staged = StagingFiles(cache_);
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].parent_path(), cache_ / "news/5");
  EXPECT_THAT(staged[0].filename().string(), ::testing::StartsWith(".index.md.tmp-" + std::to_string(::getpid()) + "-"));
  // The real name must not appear before the body is complete, so a reader never meets a partial
  // file.
  EXPECT_FALSE(fs::exists(cache_ / "news/5/index.md"));

  ASSERT_TRUE(Await([&] { return done; }));
  EXPECT_EQ(ReadFile(cache_ / "news/5/index.md"), body);
  EXPECT_TRUE(StagingFiles(cache_).empty());
}

TEST_F(FileManagerDownloads, ARefusedConnectionStillCompletesTheBatch) {
  // The configuration keeps the address, so the download now fails at the connection and no status
  // ever arrives.
  server_.Stop();
  auto [calls, tookMs] = RunBatch({"fx/news/1/index.md"});
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(fs::exists(cache_ / "news/1/index.md"));
}

TEST_F(FileManagerDownloads, AfterClearCacheADownloadStillSendsTheCachedToken) {
  ServeFiles({{"fx/news/1/index.md", {.body = "one"}}});
  // Reads the token into memory first. Without this call ClearCache would delete the only copy and
  // the request would have no token to send.
  ASSERT_EQ(Manager::GetFernetToken(), kToken);
  Manager::ClearCache();
  ASSERT_FALSE(fs::exists(TokenFile()));
  RunBatch({"fx/news/1/index.md"});
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].Header("Authorization"), std::string("Bearer ") + kToken);
}

// ---- against the reference server ----

class FileManagerReference : public CacheTest {};

TEST_F(FileManagerReference, DownloadsTheDemoArticleWithARegisteredToken) {
  Testing::ReferenceServer server;
  Configure({.apiUrl = server.ApiUrl(), .apiVer = server.ApiVer(), .monitorUrl = server.MonitorUrl()});
  InitFileManager();

  // A token the server issued: register over the same client.
  std::optional<engine::http::Response> registration;
  engine::http::Client::the().Send(
      {.method = engine::http::Method::Post,
       .url = server.ApiRoot() + "/users/device_identifier",
       .headers = {{"Accept", "application/json"}},
       .form = {{"device_type", "other"}, {"device_token", ""}, {"fernet_token", ""}, {"app_id", "1"},
                {"app_version", "2.0.4"}},
       .timeout = 5s},
      [&](const engine::http::Response& r) { registration = r; });
  // The callback's response is copied into registration, and that it holds a value is also what
  // ends the wait.
  ASSERT_TRUE(Await([&] { return registration.has_value(); }));
  ASSERT_EQ(registration->status, 200);
  // Has to happen before the download, which takes its token from this file on first use.
  WriteTokenFile(engine::json::Parse(registration->body).at("fernet_token").get<std::string>());

  bool done = false;
  // The second article does not exist on the server; its failure may neither hold up the batch nor
  // leave a file.
  Manager::DownloadFiles({"tessera/news/1/index.md", "tessera/news/404/index.md"}, [&] { done = true; });
  ASSERT_TRUE(Await([&] { return done; }));
  // Compared with the demo file in the source tree, so the bytes must arrive unchanged through the
  // server, the client and the staging file.
  EXPECT_EQ(ReadFile(cache_ / "news/1/index.md"), ReadFile(TESSERA_SOURCE_DIR "/server/demo/news/1/index.md"));
  EXPECT_FALSE(fs::exists(cache_ / "news/404/index.md"));
}

}  // namespace
}  // namespace Tessera::Test
