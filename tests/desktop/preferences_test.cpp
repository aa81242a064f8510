#include "platform/desktop/preferences.h"

#include "tests/desktop/support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace {
using desktop_test::LogCapture;
using desktop_test::TemporaryDirectory;
using engine::DesktopPreferences;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

std::vector<fs::path> SetAsideFiles(const fs::path& directory) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().filename().string().starts_with("preferences.json.broken-")) found.push_back(entry.path());
  return found;
}

TEST(DesktopPreferences, ValuesSurviveANewInstance) {
  TemporaryDirectory dir;
  {
    DesktopPreferences preferences(dir.path());
    EXPECT_FALSE(preferences.GetString("UserPlaylist"));
    ASSERT_TRUE(preferences.SetString("UserPlaylist", R"([{"Title":"新規プレイリスト"}])"));
    ASSERT_TRUE(preferences.SetString("other", "first"));
    ASSERT_TRUE(preferences.SetString("other", "second"));
    ASSERT_TRUE(preferences.SetString("gone", "x"));
    ASSERT_TRUE(preferences.Remove("gone"));
    ASSERT_TRUE(preferences.Remove("never there"));
  }
  DesktopPreferences reread(dir.path());
  EXPECT_EQ(reread.GetString("UserPlaylist"), R"([{"Title":"新規プレイリスト"}])");
  EXPECT_EQ(reread.GetString("other"), "second");
  EXPECT_FALSE(reread.GetString("gone"));
}

TEST(DesktopPreferences, FileAndDirectoryAreOwnerOnly) {
  TemporaryDirectory dir;
  fs::path config = dir.path() / "config" / "tessera";
  DesktopPreferences preferences(config);
  ASSERT_TRUE(preferences.SetString("k", "v"));
  EXPECT_EQ(desktop_test::Mode(config), 0700u);
  EXPECT_EQ(desktop_test::Mode(preferences.FilePath()), 0600u);
}

TEST(DesktopPreferences, ValueThatIsNotUtf8IsRefusedAndTheOldOneKept) {
  TemporaryDirectory dir;
  DesktopPreferences preferences(dir.path());
  ASSERT_TRUE(preferences.SetString("k", "good"));
  LogCapture log;
  EXPECT_FALSE(preferences.SetString("k", "bad \xff\xfe"));
  EXPECT_EQ(preferences.GetString("k"), "good");
  EXPECT_EQ(DesktopPreferences(dir.path()).GetString("k"), "good");
  EXPECT_EQ(log.Count(engine::log::Level::Error), 1u);
}

TEST(DesktopPreferences, FailedWriteKeepsTheValueInMemory) {
  TemporaryDirectory dir;
  DesktopPreferences preferences(dir.path());
  ASSERT_TRUE(preferences.SetString("k", "old"));
  // A directory where the file has to go makes the rename fail.
  fs::remove(preferences.FilePath());
  fs::create_directory(preferences.FilePath());
  fs::create_directory(preferences.FilePath() / "blocker");
  LogCapture log;
  EXPECT_FALSE(preferences.SetString("k", "new"));
  EXPECT_EQ(preferences.GetString("k"), "old");
  EXPECT_EQ(log.Count(engine::log::Level::Error), 1u);
  // Nothing unfinished is left beside it.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".preferences.json.tmp-")) << entry.path();
}

struct BadFile {
  const char* name;
  std::string contents;
};
void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

class DesktopPreferencesBadFile : public testing::TestWithParam<BadFile> {};

TEST_P(DesktopPreferencesBadFile, IsSetAsideAndTheAppStartsEmpty) {
  TemporaryDirectory dir;
  fs::path file = dir.path() / "preferences.json";
  WriteFile(file, GetParam().contents);
  LogCapture log;
  DesktopPreferences preferences(dir.path());

  EXPECT_FALSE(preferences.GetString("k"));
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u) << log.All();
  EXPECT_EQ(lines[0].level, engine::log::Level::Warning);
  EXPECT_NE(lines[0].text.find("set aside"), std::string::npos) << lines[0].text;
  auto aside = SetAsideFiles(dir.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadFile(aside[0]), GetParam().contents);  // kept for whoever wants to look

  ASSERT_TRUE(preferences.SetString("k", "fresh"));
  EXPECT_EQ(DesktopPreferences(dir.path()).GetString("k"), "fresh");
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopPreferencesBadFile,
                         testing::Values(BadFile{"Garbage", "\x01\x02 not json"},
                                         BadFile{"Truncated", R"({"k":"val)"},
                                         BadFile{"Empty", ""},
                                         BadFile{"Array", R"(["k","v"])"},
                                         BadFile{"NonStringValue", R"({"k":"v","n":3})"},
                                         BadFile{"InvalidUtf8", "{\"k\":\"\xff\"}"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopPreferences, DirectoryInPlaceOfTheFileIsSetAside) {
  TemporaryDirectory dir;
  fs::create_directory(dir.path() / "preferences.json");
  LogCapture log;
  DesktopPreferences preferences(dir.path());
  EXPECT_EQ(log.Count(engine::log::Level::Warning), 1u) << log.All();
  EXPECT_EQ(SetAsideFiles(dir.path()).size(), 1u);
  EXPECT_TRUE(preferences.SetString("k", "v"));
}

TEST(DesktopPreferences, UnfinishedWritesOfAKilledWriterAreRemoved) {
  TemporaryDirectory dir;
  WriteFile(dir.path() / ".preferences.json.tmp-Ab12Cd", R"({"k":"half)");
  WriteFile(dir.path() / "unrelated", "stays");
  DesktopPreferences preferences(dir.path());
  EXPECT_FALSE(fs::exists(dir.path() / ".preferences.json.tmp-Ab12Cd"));
  EXPECT_TRUE(fs::exists(dir.path() / "unrelated"));
  EXPECT_FALSE(preferences.GetString("k"));
}

// The serial is part of the value, so a value can be checked on its own: a
// torn or mixed write would not match what that serial produces.
std::string ValueFor(int serial) {
  std::string value = std::to_string(serial) + ":";
  value.append(200'000 + serial * 37 % 5000, static_cast<char>('a' + serial % 26));
  return value;
}

bool IsAValueFor(const std::string& value, int* serial) {
  auto colon = value.find(':');
  if (colon == std::string::npos) return false;
  *serial = std::stoi(value.substr(0, colon));
  return value == ValueFor(*serial);
}

[[noreturn]] void WriteUntilKilled(const fs::path& directory, int startSerial, int readyPipe) {
  DesktopPreferences preferences(directory);
  for (int serial = startSerial; serial < startSerial + 100'000; ++serial) {
    preferences.SetString("big", ValueFor(serial));
    if (serial == startSerial) {
      char ready = 1;
      (void)!::write(readyPipe, &ready, 1);
    }
  }
  ::_exit(0);
}

TEST(DesktopPreferences, WriterKilledMidWriteLeavesTheOldOrTheNewValue) {
  TemporaryDirectory dir;
  engine::log::SetConsole(false);
  ASSERT_TRUE(DesktopPreferences(dir.path()).SetString("big", ValueFor(0)));
  std::mt19937 random(12345);
  int lastSerial = 0;
  int changes = 0;
  for (int round = 0; round < 30; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) WriteUntilKilled(dir.path(), lastSerial + 1, ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 20'000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";

    LogCapture log;
    DesktopPreferences reread(dir.path());
    auto value = reread.GetString("big");
    ASSERT_TRUE(value) << "round " << round << ": the value is gone";
    int serial = -1;
    ASSERT_TRUE(IsAValueFor(*value, &serial)) << "round " << round << ": torn value of " << value->size() << " bytes";
    EXPECT_GE(serial, lastSerial) << "round " << round << ": an older value came back";
    EXPECT_EQ(log.Count(engine::log::Level::Warning), 0u) << log.All();
    changes += serial != lastSerial;
    lastSerial = serial;
  }
  engine::log::SetConsole(true);
  EXPECT_GT(changes, 0) << "no writer ever finished a write: the test did not exercise anything";
  EXPECT_TRUE(SetAsideFiles(dir.path()).empty());
}

}  // namespace
