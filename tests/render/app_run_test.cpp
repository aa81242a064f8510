// The tessera executable run headless with a script, as a release check runs it.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct AppResult {
  int exitCode;
  std::string output;
};

AppResult RunApp(const std::string& script) {
  fs::path dir = fs::path(TESSERA_BINARY_DIR) / "app_run_test";
  fs::create_directories(dir);
  // CTest runs the cases in parallel: each writes a script of its own.
  fs::path file = dir / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".txt");
  std::ofstream(file) << script;
  // The showcase: a scene that needs neither a server nor movies.
  std::string command = std::string(TESSERA_APP) + " --headless --fast --scene Showcase --script " + file.string() + " 2>&1";
  AppResult run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(AppRunTest, AShotOfTheShowcaseIsWritten) {
  fs::path shot = fs::path(TESSERA_BINARY_DIR) / "app_run_test" / "showcase.png";
  fs::remove(shot);
  AppResult run = RunApp("wait 100\nshot " + shot.string() + "\nquit\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("shot written"), std::string::npos) << run.output;  // the log is on stdout
  SDL_Surface* png = IMG_Load(shot.string().c_str());
  ASSERT_NE(png, nullptr) << IMG_GetError();
  EXPECT_EQ(png->w, 640);
  EXPECT_EQ(png->h, 1136);
  // the header bar is surface-coloured with the light title text on it
  int light = 0;
  for (int y = 20; y < 76; ++y)
    for (int x = 100; x < 540; ++x) {
      auto* p = static_cast<uint8_t*>(png->pixels) + y * png->pitch + x * png->format->BytesPerPixel;
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++light;
    }
  EXPECT_GT(light, 1000);
  SDL_FreeSurface(png);
}

TEST(AppRunTest, AFailingScriptExitsWithOneAndSaysWhy) {
  struct Case {
    const char* script;
    const char* reason;
  };
  const Case cases[] = {
      {"tap NoSuchNode\n", "line 1: no active node on screen for \"NoSuchNode\""},
      {"wait 10\nwait-log never logged 200\n", "line 2: no log line with \"never logged\" within 200 ms"},
  };
  for (const auto& c : cases) {
    AppResult run = RunApp(c.script);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(std::string("script failed: ") + c.reason), std::string::npos) << run.output;
  }
}

TEST(AppRunTest, WaitLogSeesLinesLoggedBeforeIt) {
  AppResult run = RunApp("wait 500\nwait-log font: 100\nquit\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(AppRunTest, ABadScriptLineStopsTheStart) {
  AppResult run = RunApp("wait soon\n");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("line 1: wait needs a time in ms"), std::string::npos) << run.output;
}

}  // namespace
