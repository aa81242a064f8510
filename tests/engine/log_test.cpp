// The log file: what a killed program leaves on disk without anyone calling
// Flush.
#include "platform/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessera-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    engine::log::SetFile((dir_ / "app.log").string());
  }
  void TearDown() override {
    engine::log::SetFile("");
    fs::remove_all(dir_);
  }
  std::string Written() const { return Contents(dir_ / "app.log"); }
  fs::path dir_;
};

TEST_F(LogFileTest, AWarningIsOnDiskAtOnceAndAnInfoLineWithinTheFlushPeriod) {
  engine::log::Info("an info line waiting in the buffer");
  engine::log::Warning("a warning written through");
  EXPECT_NE(Written().find("a warning written through"), std::string::npos);
  EXPECT_NE(Written().find("an info line waiting in the buffer"), std::string::npos);

  engine::log::Info("a later info line");
  ASSERT_EQ(Written().find("a later info line"), std::string::npos) << "written through: nothing left to show";
  // The flusher runs on its own thread once a second; three seconds bound the
  // wait on a busy machine.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (Written().find("a later info line") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(Written().find("a later info line"), std::string::npos);
}

}  // namespace
