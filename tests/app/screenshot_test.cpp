// The registration failure alert as the init chain raises it over the loading
// overlay, drawn headless by the app's own backends: PNGs to look at, and the
// pixels that must be there (panel, green button, text inside and centred).

#include "app/backends.h"
#include "core/LoadingMask.h"
#include "server/testing/reference_server.h"
#include "tests/app/app_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace Tessera::Test {
namespace {

struct Rgb {
  int r, g, b;
};

// The pixel at canvas coordinates (origin bottom-left, y up) of a 640 x 1136 capture.
Rgb PixelAt(SDL_Surface* rgb, int x, int y) {
  auto* p = static_cast<uint8_t*>(rgb->pixels) + (rgb->h - 1 - y) * rgb->pitch + x * 3;
  return {p[0], p[1], p[2]};
}

bool IsWhite(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }

// The white (text) pixels of a canvas rectangle: how many, and their horizontal extent.
struct Ink {
  int count = 0;
  int left = 1 << 20, right = -1;
  float Centre() const { return (left + right) / 2.f; }
};

Ink InkIn(SDL_Surface* rgb, engine::Rect area) {
  Ink ink;
  for (int y = int(area.y); y < int(area.yMax()); ++y)
    for (int x = int(area.x); x < int(area.xMax()); ++x)
      if (IsWhite(PixelAt(rgb, x, y))) {
        ++ink.count;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
  return ink;
}

struct ShotCase {
  const char* file;
  std::function<void(Testing::ReferenceServer&, TestOnline&)> arrange;
  int messageLines;
};

void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.file; }

class AlertScreenshotTest : public AppTest, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(AlertScreenshotTest, TheFailureAlertOverTheLoadingOverlay) {
  const ShotCase& c = GetParam();
  tessera::app::Options options;
  options.headless = true;
  auto backends = tessera::app::InstallBackends(options);
  Testing::ReferenceServer reference;
  ConfigureApp({.apiUrl = reference.ApiUrl(), .apiVer = reference.ApiVer(), .monitorUrl = reference.MonitorUrl()});
  c.arrange(reference, *online_);
  harness_.Build(R"(
root:
  name: Screen
  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}
  components:
    - type: Canvas
    - type: Image
      fields: {color: "#0E0F1A"}
)");
  // As at boot: the overlay is up while the chain runs.
  bool prepared = false;
  LoadingMask::Prepare([&] { prepared = true; });
  // Both icon layers decode on workers; the shot shows them both.
  ASSERT_TRUE(harness_.AwaitBackground(
      [&] { return prepared && LoadingMask::instance()->_iconBack->IsPlaying(); }, std::chrono::seconds(5)));
  LoadingMask::Show("");
  harness_.RunFrames(10);

  App::Init(*boot_);
  // Mid-opening: the alert scales in while the overlay fades out beneath it.
  ASSERT_TRUE(Await([] { return MessageBox::IsOpen(); }));
  harness_.RunFrames(3);
  auto dir = std::filesystem::path(TESSERA_BINARY_DIR);
  ASSERT_TRUE(backends->renderer->SavePng((dir / (std::string(c.file) + "_opening.png")).string()));
  ASSERT_TRUE(AwaitDialog());
  harness_.RunFrames(5);
  ASSERT_TRUE(backends->renderer->SavePng((dir / (std::string(c.file) + ".png")).string()));

  SDL_Surface* rgb = backends->renderer->CaptureRgb();
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(rgb->w, 640);
  ASSERT_EQ(rgb->h, 1136);
  // No text outside the panel (x 60..580, y 348..788).
  EXPECT_EQ(InkIn(rgb, {0, 0, 640, 348}).count, 0);
  EXPECT_EQ(InkIn(rgb, {0, 788, 640, 348}).count, 0);
  EXPECT_EQ(InkIn(rgb, {0, 348, 60, 440}).count, 0);
  EXPECT_EQ(InkIn(rgb, {580, 348, 60, 440}).count, 0);
  // The green button 158 below the centre, its label centred on it.
  Rgb button = PixelAt(rgb, 320 - 80, 568 - 158 - 30);
  EXPECT_NEAR(button.g, 0xB3, 3);
  EXPECT_NEAR(button.r, 0x2F, 3);
  Ink label = InkIn(rgb, {230, 568 - 194, 180, 72});
  EXPECT_GT(label.count, 50);
  EXPECT_NEAR(label.Centre(), 320, 4);
  // Caption and message drawn, each centred on the panel.
  Ink caption = InkIn(rgb, {60, 568 + 150, 520, 60});
  EXPECT_GT(caption.count, 100);
  EXPECT_NEAR(caption.Centre(), 320, 4);
  Ink message = InkIn(rgb, {60, 568 - 120, 520, 260});
  EXPECT_GT(message.count, 150 * c.messageLines);
  EXPECT_NEAR(message.Centre(), 320, 6);
  SDL_FreeSurface(rgb);
  backends.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Alerts, AlertScreenshotTest,
    ::testing::Values(ShotCase{"app_network_alert",
                               [](Testing::ReferenceServer& server, TestOnline& online) {
                                 server.Stop();
                                 online.online = false;
                               },
                               2},
                      ShotCase{"app_maintenance_alert",
                               [](Testing::ReferenceServer& server, TestOnline&) {
                                 server.SetMaintenance(1, true, 1700000000, 1700003600);
                               },
                               3}),
    [](const auto& info) { return std::string(info.param.file); });

}  // namespace
}  // namespace Tessera::Test
