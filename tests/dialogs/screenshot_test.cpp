// The failure alert over the loading overlay, drawn headless by the app's own
// backends: a PNG to look at, and the pixels that must be there.

#include "app/backends.h"
#include "core/LoadingMask.h"
#include "core/MessageBox.h"
#include "tests/dialogs/dialog_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using Tessera::LoadingMask;
using Tessera::MessageBox;

namespace {

struct Rgb {
  int r, g, b;
};

// The pixel at canvas coordinates (origin bottom-left, y up) of a 640 x 1136 capture.
Rgb PixelAt(SDL_Surface* rgb, float x, float y) {
  int px = int(x), py = rgb->h - 1 - int(y);
  auto* p = static_cast<uint8_t*>(rgb->pixels) + py * rgb->pitch + px * 3;
  return {p[0], p[1], p[2]};
}

// How many pixels of the canvas rectangle are near white (drawn text).
int WhitePixels(SDL_Surface* rgb, engine::Rect area) {
  int count = 0;
  for (int y = int(area.y); y < int(area.yMax()); ++y)
    for (int x = int(area.x); x < int(area.xMax()); ++x) {
      Rgb c = PixelAt(rgb, float(x), float(y));
      if (c.r > 200 && c.g > 200 && c.b > 200) ++count;
    }
  return count;
}

}  // namespace

TEST(DialogScreenshot, TheLongestMessageOfTheAppStaysInsideThePanel) {
  tessera::testing::Harness h;
  dialogs_test::InstallDevice(engine::SystemLanguage::Japanese);
  dialogs_test::LoadShippedTable();
  tessera::app::Options options;
  options.headless = true;
  auto backends = tessera::app::InstallBackends(options);

  // The maintenance message with its period line, as the app builds it.
  std::string message = "現在メンテナンス中です。\n\n期間 : 2026/12/24 02:00 - 2026/12/24 06:00\n\n"
                        "※メンテナンス期間は、予告なく変更される場合があります。";
  MessageBox::Alert("確認", message, [] {}, "リトライ", MessageBox::ButtonColor::Green);
  ASSERT_TRUE(h.RunUntil([] { return MessageBox::instance() && MessageBox::instance()->_mainPanel->childCount() > 2; }, 60));
  h.RunFrames(2);
  auto file = std::filesystem::path(TESSERA_BINARY_DIR) / "dialog_maintenance.png";
  ASSERT_TRUE(backends->renderer->SavePng(file.string()));

  SDL_Surface* rgb = backends->renderer->CaptureRgb();
  ASSERT_NE(rgb, nullptr);
  // The panel spans x 60..580 and y 348..788; no text is drawn outside it.
  EXPECT_EQ(WhitePixels(rgb, {0, 0, 640, 348}), 0);
  EXPECT_EQ(WhitePixels(rgb, {0, 788, 640, 348}), 0);
  EXPECT_EQ(WhitePixels(rgb, {0, 348, 60, 440}), 0);
  EXPECT_EQ(WhitePixels(rgb, {580, 348, 60, 440}), 0);
  EXPECT_GT(WhitePixels(rgb, {60, 568 - 120, 520, 240}), 600) << "the message is drawn";
  SDL_FreeSurface(rgb);
  backends.reset();
  engine::Device::uninstall();
}

TEST(DialogScreenshot, TheNetworkAlertOverTheLoadingOverlay) {
  tessera::testing::Harness h;
  dialogs_test::InstallDevice(engine::SystemLanguage::Japanese);
  dialogs_test::LoadShippedTable();
  tessera::app::Options options;
  options.headless = true;
  auto backends = tessera::app::InstallBackends(options);

  h.Build(R"(
root:
  name: Screen
  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}
  components:
    - type: Canvas
    - type: Image
      fields: {color: "#0E0F1A"}
  children:
    - name: Title
      rect: {anchorMin: [0, 1], anchorMax: [1, 1], pivot: [0.5, 1], size: [0, 96]}
      components:
        - type: Text
          fields: {text: "ニュース / NEWS", fontSize: 34, color: "#FFFFFF", alignment: MiddleCenter}
)");
  bool prepared = false;
  LoadingMask::Prepare([&] { prepared = true; });
  // Both icon layers decode on workers; the shot shows them both.
  ASSERT_TRUE(h.AwaitBackground([&] { return prepared && LoadingMask::instance()->_iconBack->IsPlaying(); },
                                std::chrono::seconds(5)));
  LoadingMask::Show("");
  h.RunFrames(10);
  std::string message = std::string(Tessera::Localize::_("ネットワークを確認してください。")) + "\n(Code:00001)";
  MessageBox::Alert(Tessera::Localize::_("エラー"), message, [] {}, Tessera::Localize::_("リトライ"),
                    MessageBox::ButtonColor::Green);
  ASSERT_TRUE(h.RunUntil([] { return MessageBox::instance() && MessageBox::instance()->_mainPanel->childCount() > 2; }, 60));
  h.RunFrames(2);

  auto file = std::filesystem::path(TESSERA_BINARY_DIR) / "dialog_alert_over_loading.png";
  ASSERT_TRUE(backends->renderer->SavePng(file.string()));
  EXPECT_TRUE(std::filesystem::exists(file));

  SDL_Surface* rgb = backends->renderer->CaptureRgb();
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(rgb->w, 640);
  ASSERT_EQ(rgb->h, 1136);
  // The panel (#1A1C2E) at the centre, the backdrop darker than the screen
  // (#0E0F1A under 50 % and 60 % black), the green button 158 below the centre.
  Rgb panel = PixelAt(rgb, 320 - 240, 568 + 100);
  EXPECT_NEAR(panel.r, 0x1A, 3);
  EXPECT_NEAR(panel.b, 0x2E, 3);
  Rgb backdrop = PixelAt(rgb, 10, 300);
  EXPECT_LT(backdrop.b, 0x1A / 2 + 2);
  Rgb button = PixelAt(rgb, 320 - 80, 568 - 158 - 30);
  EXPECT_NEAR(button.g, 0xB3, 3);
  EXPECT_NEAR(button.r, 0x2F, 3);
  // Caption, message and button label are drawn in white inside their places.
  EXPECT_GT(WhitePixels(rgb, {60, 568 + 150, 520, 60}), 100) << "caption";
  EXPECT_GT(WhitePixels(rgb, {60, 568 - 100, 520, 200}), 300) << "message";
  EXPECT_GT(WhitePixels(rgb, {230, 568 - 194, 180, 72}), 50) << "button label";
  SDL_FreeSurface(rgb);
  backends.reset();
  engine::Device::uninstall();
}
