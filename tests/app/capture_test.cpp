// Screen captures through the app's own backends: the next frame's canvas as
// an RGB PNG, written atomically, headless (also in full screen) and in a
// window with bars beside the canvas (SDL's dummy video driver).
#include "app/backends.h"
#include "platform/capture.h"
#include "platform/engine/ui/graphics.h"
#include "platform/files.h"
#include "platform/window.h"
#include "tests/support/harness.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// What the PNG's header says.
struct PngHeader {
  bool signature = false;
  int width = 0, height = 0, bitDepth = 0, colourType = -1;  // colour type 2: RGB, 6: RGBA
};

PngHeader HeaderOf(const std::string& png) {
  PngHeader header;
  if (png.size() < 26) return header;
  auto byte = [&](size_t i) { return int(static_cast<unsigned char>(png[i])); };
  auto big32 = [&](size_t i) { return byte(i) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3); };
  header.signature = png.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && png.compare(12, 4, "IHDR") == 0;
  header.width = big32(16);
  header.height = big32(20);
  header.bitDepth = byte(24);
  header.colourType = byte(25);
  return header;
}

struct Rgb {
  int r, g, b;
};

// The pixel at (x, y) from the top left of a PNG file.
Rgb PixelOf(const fs::path& file, int x, int y) {
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) return {-1, -1, -1};
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(loaded);
  const auto* p = static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch + x * 3;
  Rgb pixel{p[0], p[1], p[2]};
  SDL_FreeSurface(rgb);
  return pixel;
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessera-capture-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    backends_.reset();
    fs::remove_all(dir_);
  }

  // The app's backends and a canvas filled with one colour.
  void Start(bool headless = true, int windowWidth = 480, int windowHeight = 852) {
    tessera::app::Options options;
    options.headless = headless;
    options.windowWidth = windowWidth;
    options.windowHeight = windowHeight;
    backends_ = tessera::app::InstallBackends(options);
    fill_ = h.Build(R"(
root:
  name: Canvas
  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}
  components:
    - type: Canvas
    - type: Image
      fields: {color: "#FF0000"}
)").GetComponent<engine::Image>();
    h.RunFrames(1);
  }

  // Asks for a capture and runs frames until it has ended (nullopt: it did not).
  std::optional<bool> Capture(const fs::path& path, engine::Color nextColour = {1, 0, 0, 1}) {
    std::optional<bool> written;
    engine::ScreenCapture::the().CaptureNextFrame(path, [&](bool ok) { written = ok; });
    fill_->color = nextColour;  // what the next frame shows
    h.AwaitBackground([&] { return written.has_value(); }, std::chrono::seconds(10));
    return written;
  }

  tessera::testing::Harness h;
  std::unique_ptr<tessera::app::Backends> backends_;
  engine::Image* fill_ = nullptr;
  fs::path dir_;
};

TEST_F(CaptureTest, TheNextFrameIsWrittenAsAnRgbPngOfTheCanvasAlsoInHeadlessFullScreen) {
  Start();
  for (bool fullscreen : {false, true}) {
    SCOPED_TRACE(fullscreen ? "full screen" : "windowed");
    engine::Window::the().SetFullscreen(fullscreen);
    fs::path shot = dir_ / (fullscreen ? "full.png" : "window.png");
    ASSERT_EQ(Capture(shot, {0, 0, 1, 1}), true) << h.log().All();
    PngHeader header = HeaderOf(Contents(shot));
    EXPECT_TRUE(header.signature);
    EXPECT_EQ(header.width, 640);
    EXPECT_EQ(header.height, 1136);
    EXPECT_EQ(header.bitDepth, 8);
    EXPECT_EQ(header.colourType, 2);
    Rgb centre = PixelOf(shot, 320, 568);
    EXPECT_EQ(centre.b, 255) << "not the frame drawn after the request";
    EXPECT_EQ(centre.r, 0);
    fill_->color = {1, 0, 0, 1};
  }
}

TEST_F(CaptureTest, InAWindowOnlyTheCanvasIsWrittenNotTheBarsBesideIt) {
  // 300 x 426: the 640 x 1136 canvas fits at 240 x 426 with a bar of 30 each side.
  Start(/*headless=*/false, 300, 426);
  fs::path shot = dir_ / "window.png";
  ASSERT_EQ(Capture(shot, {0, 1, 0, 1}), true) << h.log().All();
  PngHeader header = HeaderOf(Contents(shot));
  EXPECT_EQ(header.width, 240);
  EXPECT_EQ(header.height, 426);
  for (int x : {0, 239}) EXPECT_EQ(PixelOf(shot, x, 200).g, 255) << "column " << x;
}

// The new file takes the old one's place by a rename: a reader that had the
// old file open still reads all of it, and nothing is left beside it.
TEST_F(CaptureTest, AnOldFileIsReplacedWholeAndNothingIsLeftBeside) {
  Start();
  fs::path shot = dir_ / "shot.png";
  std::ofstream(shot) << "the old picture";
  std::ifstream reader(shot);
  ASSERT_EQ(Capture(shot), true);
  std::string old((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old, "the old picture");
  EXPECT_TRUE(HeaderOf(Contents(shot)).signature);
  std::string prefix = fs::path(engine::files::TemporaryPrefix(fs::absolute(shot))).filename();
  for (auto& entry : fs::directory_iterator(dir_))
    EXPECT_NE(entry.path().filename().string().rfind(prefix, 0), 0u) << "left beside: " << entry.path();
}

TEST_F(CaptureTest, WhereTheFolderCannotBeWrittenTheCaptureFailsWithOneLogLine) {
  Start();
  std::ofstream(dir_ / "a-file") << "not a folder";
  for (fs::path shot : {dir_ / "missing" / "shot.png", dir_ / "a-file" / "shot.png"}) {
    SCOPED_TRACE(shot);
    EXPECT_EQ(Capture(shot), false);
    EXPECT_EQ(h.log().Count("screen capture \"" + shot.string() + "\" not written"), 1u);
    EXPECT_FALSE(fs::exists(shot));
  }
}

TEST_F(CaptureTest, ACaptureNoFrameCameForEndsAsFailedWhenTheAppEnds) {
  Start();
  std::optional<bool> written;
  engine::ScreenCapture::the().CaptureNextFrame(dir_ / "never.png", [&](bool ok) { written = ok; });
  backends_.reset();
  EXPECT_EQ(written, false);
  EXPECT_TRUE(h.log().Contains("no frame was drawn"));
}

}  // namespace
