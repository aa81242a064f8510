// The tessera executable ended by a signal, as a desktop session or a service
// manager ends it: the same as a quit, with the whole log on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Contents(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string LastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);  // npos + 1: the whole text
}

// The app headless without a script (it runs until it is ended), its output
// going to `output`. Returns the child's id, or -1.
pid_t StartApp(const fs::path& logFile, const fs::path& output) {
  std::vector<std::string> args = {TESSERA_APP, "--headless", "--scene", "Showcase", "--log", logFile.string()};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits (wall time, bounded) until `predicate` holds.
template <typename Predicate>
bool AwaitFor(Clock::duration limit, Predicate predicate) {
  auto deadline = Clock::now() + limit;
  while (!predicate()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(AppQuitTest, SigtermAndSigintEndTheAppWithinASecondWithExitCodeZeroAndTheLogOnDisk) {
  struct Case {
    int signal;
    const char* name;
  };
  for (const Case c : {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}}) {
    SCOPED_TRACE(c.name);
    fs::path dir = fs::path(TESSERA_BINARY_DIR) / "app_quit_test";
    fs::create_directories(dir);
    fs::path logFile = dir / (std::string(c.name) + ".log"), output = dir / (std::string(c.name) + ".out");
    fs::remove(logFile);
    pid_t pid = StartApp(logFile, output);
    ASSERT_GT(pid, 0);
    // The loop runs and the showcase's movie plays: a thread of mpv's is busy.
    bool running = AwaitFor(std::chrono::seconds(30),
                            [&] { return Contents(output).find("video: first picture of") != std::string::npos; });
    if (!running) kill(pid, SIGKILL);
    ASSERT_TRUE(running) << Contents(output);

    auto sent = Clock::now();
    kill(pid, c.signal);
    int status = 0;
    bool ended = AwaitFor(std::chrono::seconds(10), [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    auto took = Clock::now() - sent;
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running 10 s after the signal";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself\n" << Contents(output);
    EXPECT_EQ(WEXITSTATUS(status), 0) << Contents(output);
    EXPECT_LT(took, std::chrono::seconds(1));

    std::string log = Contents(logFile);
    EXPECT_NE(log.find(std::string("app: ") + c.name + " received, quitting"), std::string::npos) << log;
    EXPECT_NE(LastLine(log).find("app: ended with exit code 0"), std::string::npos) << log;
  }
}

}  // namespace
