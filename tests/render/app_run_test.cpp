// The tessera executable run headless with a script, as a release check runs it.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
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
  // The showcase: a scene that needs no server; its one movie is packaged.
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

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(const SDL_Surface& png, int x, int y) {
  const auto* p = static_cast<const uint8_t*>(png.pixels) + y * png.pitch + x * png.format->BytesPerPixel;
  return {p[0], p[1], p[2]};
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
      Rgb p = PixelAt(*png, x, y);
      if (p.r > 200 && p.g > 200 && p.b > 200) ++light;
    }
  EXPECT_GT(light, 1000);
  SDL_FreeSurface(png);
}

// Mean colour and number of distinct colours of the pixels in [x0, x1) x [y0, y1).
struct AreaColours {
  double r = 0, g = 0, b = 0;
  size_t distinct = 0;
};

AreaColours ColoursIn(const SDL_Surface& png, int x0, int y0, int x1, int y1) {
  AreaColours area;
  std::set<int> seen;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Rgb p = PixelAt(png, x, y);
      area.r += p.r;
      area.g += p.g;
      area.b += p.b;
      seen.insert(p.r << 16 | p.g << 8 | p.b);
    }
  double count = double(x1 - x0) * double(y1 - y0);
  area.r /= count;
  area.g /= count;
  area.b /= count;
  area.distinct = seen.size();
  return area;
}

TEST(AppRunTest, AShotOfAPlayingMovieShowsItsPicture) {
  fs::path shot = fs::path(TESSERA_BINARY_DIR) / "app_run_test" / "showcase_movie.png";
  fs::remove(shot);
  AppResult run = RunApp("wait-log video: first picture of boot_title_loopmovie.mp4 30000\nshot " + shot.string() +
                         "\nquit\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  SDL_Surface* png = IMG_Load(shot.string().c_str());
  ASSERT_NE(png, nullptr) << IMG_GetError();
  // The movie's screen, 135 x 240 under the "MOVIE" caption, from 252,640 down to
  // 387,880. The title loop is dark night sky, blue above and a red glow below;
  // an empty raw image would be one flat colour (white), as would the background.
  AreaColours upper = ColoursIn(*png, 256, 644, 384, 720);
  AreaColours lower = ColoursIn(*png, 256, 800, 384, 876);
  EXPECT_GT(upper.distinct + lower.distinct, 500u);
  EXPECT_GT(upper.b, upper.r + 20) << "upper part: not the movie's blue sky";
  EXPECT_GT(lower.r, upper.r + 10) << "lower part: not the movie's red glow";
  EXPECT_LT(upper.g + lower.g, 2 * 100.0) << "brighter than the movie's night sky";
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
