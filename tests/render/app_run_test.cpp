// The tessera executable run headless with a script, as a release check runs it.
#include <SDL_image.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct AppResult {
  int exitCode;
  std::string output;
};

// `environment` (NAME=value ...) is set for the app; a later --scene in
// `flags` takes the place of the showcase.
AppResult RunApp(const std::string& script, const std::string& flags = "", const std::string& environment = "") {
  fs::path dir = fs::path(TESSERA_BINARY_DIR) / "app_run_test";
  fs::create_directories(dir);
  // CTest runs the cases in parallel: each writes a script of its own.
  fs::path file = dir / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".txt");
  std::ofstream(file) << script;
  // The showcase: a scene that needs no server; its one movie is packaged.
  std::string command = environment + " " + TESSERA_APP + " --headless --fast --scene Showcase --script " +
                        file.string() + " " + flags + " 2>&1";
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

// Pixels within `tolerance` of `colour` in [x0, x1) x [y0, y1).
int PixelsLike(const SDL_Surface& png, Rgb colour, int x0, int y0, int x1, int y1, int tolerance = 40) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Rgb p = PixelAt(png, x, y);
      if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
          std::abs(p.b - colour.b) <= tolerance)
        ++count;
    }
  return count;
}

// A command's effect: what it brings into (or takes out of) a part of the
// screen, in a shot taken before it and one after. Shot pixels: x right, y down.
struct ShotChange {
  const char* name;
  std::string setup, command;
  Rgb colour;
  int x0, y0, x1, y1;
  int atLeast;
  bool appears = true;  // false: there before, gone after
  std::string flags = "";
};

void ExpectChange(const ShotChange& c) {
  SCOPED_TRACE(c.name);
  fs::path before = fs::path(TESSERA_BINARY_DIR) / "app_run_test" / (std::string(c.name) + "_before.png");
  fs::path after = fs::path(TESSERA_BINARY_DIR) / "app_run_test" / (std::string(c.name) + "_after.png");
  fs::remove(before);
  fs::remove(after);
  AppResult run = RunApp(c.setup + "shot " + before.string() + "\n" + c.command + "shot " + after.string() + "\nquit\n",
                         c.flags);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  SDL_Surface* first = IMG_Load(before.string().c_str());
  SDL_Surface* second = IMG_Load(after.string().c_str());
  ASSERT_TRUE(first && second) << IMG_GetError();
  int then = PixelsLike(*first, c.colour, c.x0, c.y0, c.x1, c.y1);
  int now = PixelsLike(*second, c.colour, c.x0, c.y0, c.x1, c.y1);
  EXPECT_EQ(c.appears ? then : now, 0) << (c.appears ? "before the command" : "after the command");
  EXPECT_GE(c.appears ? now : then, c.atLeast) << (c.appears ? "after the command" : "before the command");
  SDL_FreeSurface(first);
  SDL_FreeSurface(second);
}

const Rgb kAccent{232, 69, 124}, kWhite{255, 255, 255};
// Dragging the scroll view up (and letting it settle) brings the slider
// (32..608 x 180..220) and the input field (32..608 x 311..383) into view.
const std::string kStart = "wait 100\n", kDrag = "drag Scroll 0 700\nwait 1000\n";

TEST(AppRunTest, ScriptedGesturesChangeWhatIsShown) {
  const ShotChange changes[] = {
      // the slider's accent fill, left of its handle
      {"drag", kStart, kDrag, kAccent, 40, 193, 240, 205, 1000},
      // a tap on the placeholder focuses the field: its white caret at the left
      {"tap_text", kStart + kDrag, "tap-text メッセージを入力…\n", kWhite, 52, 320, 60, 376, 30},
      // typed tags show as typed, reaching well past where a lone bold x would end
      {"type", kStart + kDrag, "type Scroll/Content/MessageInput <b>x</b>\n", kWhite, 100, 320, 200, 376, 100},
  };
  for (const auto& change : changes) ExpectChange(change);
}

// The wheel moves the scroll view 64 units a notch: 16 notches bring the
// slider's middle (1344 below the content's top, which starts at y 96) to
// y 416, 16.5 to y 384; the end is 1240 down, where the drag above settles too.
TEST(AppRunTest, ScriptedWheelTurnsScrollWhatIsUnderThePointerBothWays) {
  const Rgb kOkBlue{47, 124, 246};
  const ShotChange changes[] = {
      {"wheel_down", kStart, "wheel Scroll 16\n", kAccent, 40, 410, 240, 422, 1000},
      {"wheel_half_notches", kStart, "wheel Scroll 16.5\n", kAccent, 40, 378, 240, 390, 1000},
      {"wheel_to_the_end", kStart, "wheel Scroll 40\n", kAccent, 40, 193, 240, 205, 1000},
      // back at the top: the OK button shows again
      {"wheel_back_up", kStart + "wheel Scroll 40\n", "wheel Scroll -40\n", kOkBlue, 40, 490, 300, 540, 5000},
  };
  for (const auto& change : changes) ExpectChange(change);
}

TEST(AppRunTest, ScriptedKeysReachTheFocusedFieldAndMoveTheFocus) {
  const std::string kFocused = kStart + kDrag + "tap-text メッセージを入力…\n";
  const ShotChange changes[] = {
      // Tab focuses the only field: its accent ring just left of it
      {"key_tab", kStart + kDrag, "key Tab\n", kAccent, 28, 320, 32, 376, 100},
      // Escape ends the edit: ring and caret go
      {"key_escape", kFocused, "key Escape\n", kAccent, 28, 320, 32, 376, 100, false},
      // Ctrl+V pastes what --clipboard put on the clipboard
      {"key_paste", kFocused, "key Ctrl+V\n", kWhite, 100, 320, 200, 376, 100, true, "--clipboard 'pasted here'"},
      // Space types a space as a keyboard does: the caret moves right
      {"key_space", kFocused, "key Space\nkey Space\nkey Space\n", kWhite, 62, 320, 80, 376, 30},
  };
  for (const auto& change : changes) ExpectChange(change);
}

// Two input fields side by side under a label whose text stands at its left
// end, over the left field; the label's centre is over the right one.
// tap-text presses the characters, so the left field takes the focus and
// shows its white caret.
TEST(AppRunTest, TapTextPressesTheCharactersItNames) {
  fs::path resources = fs::path(TESSERA_BINARY_DIR) / "app_run_test" / "tap_text_resources";
  fs::create_directories(resources / "scenes");
  auto field = [](const char* name, int x) {
    return fmt::format(
        "    - name: {0}\n"
        "      position: [{1}, 500, 0]\n"
        "      rect: {{anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [300, 80]}}\n"
        "      components:\n"
        "        - {{type: Image, fields: {{color: \"#1A1C2E\"}}}}\n"
        "        - {{type: InputField, fields: {{textComponent: {{ref: \"{0}/Text\"}}}}}}\n"
        "      children:\n"
        "        - name: Text\n"
        "          rect: {{anchorMin: [0, 0], anchorMax: [1, 1], size: [-40, 0]}}\n"
        "          components: [{{type: Text, fields: {{fontSize: 28, color: \"#FFFFFF\", alignment: MiddleLeft}}}}]\n",
        name, x);
  };
  std::ofstream(resources / "scenes" / "TapTarget.yml")
      << "root:\n"
         "  name: Canvas\n"
         "  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}\n"
         "  components: [{type: Canvas}]\n"
         "  children:\n"
      << field("LeftField", 0) << field("RightField", 310)
      << "    - name: Label\n"
         "      position: [40, 500, 0]\n"
         "      rect: {anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [560, 80]}\n"
         "      components: [{type: Text, fields: {text: \"Tap me\", fontSize: 28, color: \"#E8457C\", "
         "alignment: MiddleLeft}}]\n";
  fs::path shot = fs::path(TESSERA_BINARY_DIR) / "app_run_test" / "tap_text.png";
  fs::remove(shot);
  AppResult run = RunApp("wait 100\ntap-text Tap me\nshot " + shot.string() + "\nquit\n", "--scene TapTarget",
                         "TESSERA_RESOURCES=" + resources.string());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  SDL_Surface* png = IMG_Load(shot.string().c_str());
  ASSERT_NE(png, nullptr) << IMG_GetError();
  const Rgb kWhite{255, 255, 255};
  // the fields span shot rows 556..636; their text boxes start 20 in
  EXPECT_GT(PixelsLike(*png, kWhite, 10, 560, 40, 632), 30) << "no caret in the left field";
  EXPECT_EQ(PixelsLike(*png, kWhite, 310, 556, 610, 636), 0) << "the right field took the press";
  SDL_FreeSurface(png);
}

TEST(AppRunTest, AFailingScriptExitsWithOneAndSaysWhy) {
  struct Case {
    std::string script;
    std::string reason;
  };
  const std::string unwritable = (fs::path(TESSERA_BINARY_DIR) / "app_run_test" / "no_such_folder" / "x.png").string();
  const Case cases[] = {
      {"tap NoSuchNode\n", "line 1: no active node on screen for \"NoSuchNode\""},
      {"tap-text 存在しない文字\n", "line 1: no active node on screen for \"存在しない文字\""},
      {"drag NoSuchNode 0 100\n", "line 1: no active node on screen for \"NoSuchNode\""},
      // the field is there, but below the bottom of the screen until scrolled to
      {"wait 100\ntype Scroll/Content/MessageInput hello\n",
       "line 2: no active node on screen for \"Scroll/Content/MessageInput\""},
      {"wait 10\nwait-log never logged 200\n", "line 2: no log line with \"never logged\" within 200 ms"},
      {"wheel NoSuchNode 3\n", "line 1: no active node on screen for \"NoSuchNode\""},
      {"shot " + unwritable + "\n", "line 1: shot \"" + unwritable + "\" could not be written"},
  };
  for (const auto& c : cases) {
    AppResult run = RunApp(c.script);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("script failed: " + c.reason), std::string::npos) << run.output;
  }
}

TEST(AppRunTest, WaitLogSeesLinesLoggedBeforeIt) {
  AppResult run = RunApp("wait 500\nwait-log font: 100\nquit\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(AppRunTest, F11TogglesFullScreenWhateverIsShown) {
  AppResult run = RunApp("wait 200\nkey F11\nwait-log window: full screen 2000\nkey F11\nwait-log window: windowed 2000\nquit\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

// With --fast every frame moves the clock 1/60 s: a second of waiting is 60
// frames, and the start and the quit add a few.
TEST(AppRunTest, FrameStatsHoldALineForEachFrame) {
  fs::path stats = fs::path(TESSERA_BINARY_DIR) / "app_run_test" / "frame_stats.txt";
  fs::remove(stats);
  AppResult run = RunApp("wait 1000\nquit\n", "--frame-stats " + stats.string());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::ifstream in(stats);
  ASSERT_TRUE(in) << "no frame stats written";
  int frames = 0;
  std::string line;
  while (std::getline(in, line)) {
    SCOPED_TRACE(line);
    std::istringstream fields(line);
    double lengthMs = 0, busyMs = 0;
    std::string rest;
    ASSERT_TRUE(fields >> lengthMs >> busyMs) << "not two numbers";
    EXPECT_FALSE(fields >> rest) << "more than two numbers";
    EXPECT_GT(busyMs, 0);
    EXPECT_GE(lengthMs, busyMs);
    ++frames;
  }
  EXPECT_GE(frames, 60);
  EXPECT_LE(frames, 63);
}

TEST(AppRunTest, ABadScriptLineStopsTheStart) {
  const std::pair<const char*, const char*> cases[] = {
      {"wait soon\n", "line 1: wait needs a time in ms"},
      {"wait 10\nkey F12\n", "line 2: key needs one of Escape, Space"},
      {"key Ctrl+\n", "line 1: key needs one of"},
      {"wheel Scroll\n", "line 1: wheel needs NODE-PATH STEPS"},
      {"wheel Scroll down\n", "line 1: wheel needs NODE-PATH STEPS"},
  };
  for (const auto& [script, reason] : cases) {
    AppResult run = RunApp(script);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(reason), std::string::npos) << run.output;
  }
}

}  // namespace
