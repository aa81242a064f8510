// Headless frames of small scenes: the expected colours at known places.
#include "platform/engine/input.h"
#include "platform/engine/keys.h"
#include "platform/engine/ui/input_field.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"
#include "platform/sdl/sdl_renderer.h"
#include "tests/support/harness.h"

#include <SDL_image.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine::sdl {
namespace {

struct Rgb {
  int r, g, b;
  friend bool operator==(Rgb, Rgb) = default;
  friend std::ostream& operator<<(std::ostream& os, Rgb c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }
};

// Colours within one step of rounding of each other.
::testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 2) {
  if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is not " << expected;
}

// Pixels of an output surface (x right, y down, output pixels).
Rgb OutputPixel(SDL_Surface* s, int x, int y) {
  uint32_t p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
  uint8_t r, g, b;
  SDL_GetRGB(p, s->format, &r, &g, &b);
  return {r, g, b};
}

class SceneRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts_ = &InstallFontMetrics();
    renderer_ = std::make_unique<SceneRenderer>(display_.renderer(), *fonts_);
  }
  void TearDown() override {
    renderer_.reset();
    FontMetrics::uninstall();
  }

  // A full-canvas Canvas holding `children` (YAML list items, indented 4).
  Node& Build(const std::string& children) {
    return harness_.Build(
        "root:\n"
        "  name: Canvas\n"
        "  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}\n"
        "  components: [{type: Canvas}]\n"
        "  children:\n" +
        children);
  }

  void Draw() {
    Engine::the().RunLayout();
    renderer_->Draw(Engine::the().scene());
  }

  // The colour at canvas point (x, y), y up.
  Rgb At(int x, int y) const {
    SDL_Surface* s = display_.surface();
    auto* row = static_cast<uint8_t*>(s->pixels) + (s->h - 1 - y) * s->pitch;
    uint32_t p = reinterpret_cast<uint32_t*>(row)[x];
    uint8_t r, g, b;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return {r, g, b};
  }

  // Pixels brighter than half in a canvas rectangle.
  int LitPixels(int x0, int y0, int x1, int y1) const {
    int lit = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Rgb c = At(x, y);
        if (c.r + c.g + c.b > 3 * 128) ++lit;
      }
    return lit;
  }

  // A text of 400 distinct lines ("Content", 400 wide, white, size 24) at the
  // top of a RectMask 400 x 200 at canvas (100, 400).
  Node& BuildLongTextInViewport() {
    std::string lines;
    for (int i = 0; i < 400; ++i) lines += fmt::format("Line {:03} of the long text\\n", i);
    Build(Box("Viewport", 100, 400, 400, 200, "{type: RectMask}",
              "        - name: Content\n"
              "          rect: {anchorMin: [0, 1], anchorMax: [0, 1], pivot: [0, 1], size: [400, 12000]}\n"
              "          components: [{type: Text, fields: {text: \"" + lines + "\", fontSize: 24, color: '#FFFFFF'}}]\n"));
    return *harness_.Find("Content");
  }

  // Boxes anchored at the bottom-left, positioned by their bottom-left corner.
  static std::string Box(const std::string& name, int x, int y, int w, int h, const std::string& components,
                         const std::string& children = "") {
    std::string out = "    - name: " + name + "\n      position: [" + std::to_string(x) + ", " + std::to_string(y) +
                      ", 0]\n      rect: {anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [" +
                      std::to_string(w) + ", " + std::to_string(h) + "]}\n      components: [" + components + "]\n";
    if (!children.empty()) out += "      children:\n" + children;
    return out;
  }

  tessera::testing::Harness harness_;
  HeadlessDisplay display_;
  SdlFontMetrics* fonts_ = nullptr;
  std::unique_ptr<SceneRenderer> renderer_;
};

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

TEST_F(SceneRendererTest, DrawsColouredImagesInHierarchyOrder) {
  Build(Box("Red", 0, 0, 200, 200, "{type: Image, fields: {color: '#FF0000'}}") +
        Box("Blue", 100, 100, 200, 200, "{type: Image, fields: {color: '#0000FF'}}"));
  Draw();
  EXPECT_TRUE(Near(At(50, 50), kRed));
  EXPECT_TRUE(Near(At(150, 150), kBlue));  // the later sibling is on top
  EXPECT_TRUE(Near(At(250, 250), kBlue));
  EXPECT_TRUE(Near(At(250, 50), kBlack));
  EXPECT_TRUE(Near(At(400, 400), kBlack));
}

// A grey button with a white icon on it, beside a grey picture that is no button.
TEST_F(SceneRendererTest, AButtonPressedDrawsDarkerAndHoveredLighterDownToItsIcon) {
  Build(Box("Button", 0, 0, 200, 200, "{type: Image, fields: {color: '#808080'}}, {type: Button}",
            "        - name: Icon\n"
            "          rect: {size: [50, 50]}\n"
            "          components: [{type: Image, fields: {color: '#FFFFFF', raycastTarget: false}}]\n") +
        Box("Picture", 300, 0, 200, 200, "{type: Image, fields: {color: '#808080'}}"));
  auto& button = *harness_.Find("Button")->GetComponent<Button>();
  struct Case {
    const char* name;
    std::function<void()> act;
    Rgb background, icon;
  };
  // 15 % darker pressed; 6 % of the way to white hovered.
  const Case cases[] = {
      {"as it is", [] {}, {128, 128, 128}, kWhite},
      {"pressed", [&] { input::PointerDown({100, 100}); }, {109, 109, 109}, {217, 217, 217}},
      {"let go outside", [&] { input::PointerUp({400, 100}); }, {128, 128, 128}, kWhite},
      {"hovered", [&] { input::MouseHover({50, 50}); }, {136, 136, 136}, kWhite},
      {"hovered while inert", [&] { button.interactable = false; }, {128, 128, 128}, kWhite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    harness_.RunFrames(1);
    Draw();
    EXPECT_TRUE(Near(At(20, 20), c.background));
    EXPECT_TRUE(Near(At(100, 100), c.icon));
    EXPECT_TRUE(Near(At(400, 100), {128, 128, 128})) << "the picture beside it";
  }
}

TEST_F(SceneRendererTest, CanvasesDrawBySortingOrderAndTheTopOneTakesTheTouch) {
  Build(Box("Red", 0, 0, 200, 200, "{type: Image, fields: {color: '#FF0000'}}"))
      .GetComponent<Canvas>()->sortingOrder = 200;
  Build(Box("Blue", 100, 100, 200, 200, "{type: Image, fields: {color: '#0000FF'}}"));
  Draw();
  EXPECT_TRUE(Near(At(150, 150), kRed));  // the later canvas has the lower order
  EXPECT_TRUE(Near(At(250, 250), kBlue));
  Node* hit = input::HitTest({150, 150});
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->name(), "Red");
}

TEST_F(SceneRendererTest, AlphaMultipliesThroughCanvasGroups) {
  Build(Box("Outer", 0, 0, 640, 1136, "{type: CanvasGroup, fields: {alpha: 0.5}}",
            "        - name: Inner\n"
            "          rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}\n"
            "          components: [{type: CanvasGroup, fields: {alpha: 0.5}}]\n"
            "          children:\n"
            "            - name: White\n"
            "              rect: {anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [100, 100]}\n"
            "              components: [{type: Image, fields: {color: '#FFFFFF'}}]\n") +
        Box("HalfGreen", 200, 0, 100, 100, "{type: Image, fields: {color: '#00FF0080'}}"));
  Draw();
  EXPECT_TRUE(Near(At(50, 50), {64, 64, 64}));
  EXPECT_TRUE(Near(At(250, 50), {0, 128, 0}));
}

TEST_F(SceneRendererTest, InactiveNodesAndNodesOutsideACanvasAreNotDrawn) {
  Build(Box("Hidden", 0, 0, 100, 100, "{type: Image, fields: {color: '#FF0000'}}") +
        Box("Shown", 200, 0, 100, 100, "{type: Image, fields: {color: '#00FF00'}}"));
  harness_.Find("Hidden")->SetActive(false);
  auto& loose = Engine::the().scene().root().CreateChild("NoCanvas");
  loose.rect = {{0, 0}, {0, 0}, {0, 0}, {100, 100}};
  loose.localPosition = {400, 0, 0};
  loose.AddComponent<Image>().color = {0, 0, 1, 1};
  Draw();
  EXPECT_TRUE(Near(At(50, 50), kBlack));
  EXPECT_TRUE(Near(At(250, 50), kGreen));
  EXPECT_TRUE(Near(At(450, 50), kBlack));
}

TEST_F(SceneRendererTest, RectMaskClipsChildrenToItsRectangle) {
  Build(Box("Viewport", 100, 100, 100, 100, "{type: RectMask}",
            "        - name: Content\n"
            "          position: [-100, -100, 0]\n"
            "          rect: {anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [300, 300]}\n"
            "          components: [{type: Image, fields: {color: '#00FF00'}}]\n") +
        Box("Unmasked", 400, 100, 100, 100, "", 
            "        - name: Content2\n"
            "          position: [-50, 0, 0]\n"
            "          rect: {anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [200, 100]}\n"
            "          components: [{type: Image, fields: {color: '#0000FF'}}]\n"));
  Draw();
  EXPECT_TRUE(Near(At(150, 150), kGreen));
  EXPECT_TRUE(Near(At(50, 150), kBlack));
  EXPECT_TRUE(Near(At(150, 250), kBlack));
  EXPECT_TRUE(Near(At(380, 150), kBlue));  // no mask: the child spills out
}

TEST_F(SceneRendererTest, SpritesKeepTheirOrientationAspectAndRoundedCorners) {
  // 2x1 texture: red left, green right.
  auto texture = std::make_shared<Texture>();
  texture->width = 2;
  texture->height = 1;
  texture->pixels = {255, 0, 0, 255, 0, 255, 0, 255};
  Build(Box("Stretched", 0, 0, 200, 200, "{type: Image}") +
        Box("Aspect", 300, 0, 200, 200, "{type: Image, fields: {preserveAspect: true}}") +
        Box("Rounded", 0, 300, 200, 200, "{type: Image, fields: {color: '#FFFFFF', cornerRadius: 40}}"));
  harness_.Find("Stretched")->GetComponent<Image>()->sprite = Sprite::Whole(texture);
  harness_.Find("Aspect")->GetComponent<Image>()->sprite = Sprite::Whole(texture);
  Draw();
  EXPECT_TRUE(Near(At(20, 100), kRed, 40));
  EXPECT_TRUE(Near(At(180, 100), kGreen, 40));
  // 2:1 inside 200x200: 200x100, centred vertically
  EXPECT_TRUE(Near(At(320, 100), kRed, 40));
  EXPECT_TRUE(Near(At(320, 20), kBlack));
  EXPECT_TRUE(Near(At(320, 180), kBlack));
  // rounded: the corner pixel is empty, the middle of an edge is not
  EXPECT_TRUE(Near(At(2, 302), kBlack));
  EXPECT_TRUE(Near(At(2, 400), kWhite));
  EXPECT_TRUE(Near(At(100, 400), kWhite));
  // a new version of the texture is uploaded again
  texture->pixels = {0, 0, 255, 255, 0, 0, 255, 255};
  texture->MarkChanged();
  Draw();
  EXPECT_TRUE(Near(At(20, 100), kBlue, 40));
}

TEST_F(SceneRendererTest, UploadedTextureBytesFollowThePicturesDrawnAndFallOnceTheyAreGone) {
  auto solid = [](int width, int height) {
    auto texture = std::make_shared<Texture>();
    texture->width = width;
    texture->height = height;
    texture->pixels.assign(size_t(width) * height * 4, 255);
    return texture;
  };
  Build(Box("Wide", 0, 0, 200, 100, "{type: Image}") + Box("Square", 0, 300, 100, 100, "{type: RawImage}"));
  auto& wide = *harness_.Find("Wide");
  wide.GetComponent<Image>()->sprite = Sprite::Whole(solid(40, 20));
  harness_.Find("Square")->GetComponent<RawImage>()->texture = solid(30, 30);
  const size_t before = renderer_->uploadedTextureBytes();
  Draw();
  EXPECT_EQ(renderer_->uploadedTextureBytes() - before, (40 * 20 + 30 * 30) * 4u);

  // A texture that changes size is uploaded anew and counted at its new size.
  auto& square = *harness_.Find("Square")->GetComponent<RawImage>();
  square.texture->width = square.texture->height = 10;
  square.texture->pixels.resize(10 * 10 * 4);
  square.texture->MarkChanged();
  Draw();
  EXPECT_EQ(renderer_->uploadedTextureBytes() - before, (40 * 20 + 10 * 10) * 4u);

  wide.DestroyImmediate();
  for (int frame = 0; frame < 60; ++frame) Draw();
  EXPECT_EQ(renderer_->uploadedTextureBytes() - before, 10 * 10 * 4u);
}

// A translucent rounded rectangle: every pixel inside its outline is blended
// once (the same grey everywhere), none outside; at twice the scale too.
TEST_F(SceneRendererTest, RoundedRectanglesCoverTheirOutlineOnce) {
  Build(Box("Rounded", 100, 300, 200, 120, "{type: Image, fields: {color: '#FFFFFF80', cornerRadius: 40}}"));
  HeadlessDisplay large({1280, 2272});
  SceneRenderer largeRenderer(large.renderer(), *fonts_);
  Draw();
  largeRenderer.Draw(Engine::the().scene());
  for (int scale : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    SDL_Surface* surface = scale == 1 ? display_.surface() : large.surface();
    // canvas point (x, y), y up, to the pixel it is drawn at
    auto at = [&](float x, float y) { return OutputPixel(surface, int(x * scale), int((1136 - y) * scale)); };
    const Rgb kHalf{128, 128, 128};
    // the corner circles are centred 40 in from the sides: (140, 380) at the top left, (260, 340) at the
    // bottom right
    for (auto [x, y] : {std::pair{200.f, 360.f}, {102.f, 360.f}, {200.f, 418.f}, {130.f, 410.f}, {280.f, 320.f},
                        {115.f, 405.f}, {286.f, 314.f}})
      EXPECT_TRUE(Near(at(x, y), kHalf)) << "inside at " << x << ", " << y;
    for (auto [x, y] : {std::pair{102.f, 418.f}, {298.f, 302.f}, {106.f, 410.f}, {98.f, 360.f}, {200.f, 422.f}})
      EXPECT_TRUE(Near(at(x, y), kBlack)) << "outside at " << x << ", " << y;
  }
}

TEST_F(SceneRendererTest, AnImageWhosePictureDidNotLoadShowsNothing) {
  Build(Box("Broken", 0, 0, 100, 100, "{type: Image, fields: {sprite: 'images/does_not_exist.png'}}"));
  Draw();
  EXPECT_TRUE(Near(At(50, 50), kBlack));
}

TEST_F(SceneRendererTest, TextIsDrawnInsideItsBoxWithItsColour) {
  Build(Box("Label", 100, 900, 400, 100,
            "{type: Text, fields: {text: '日本語のテキスト', fontSize: 40, color: '#FFFFFF'}}") +
        Box("Tinted", 100, 700, 400, 100,
            "{type: Text, fields: {text: '<color=#FF0000>赤</color>', fontSize: 60, alignment: MiddleCenter}}"));
  Draw();
  // upper-left aligned: glyphs in the top 50 units of the box, none below
  EXPECT_GT(LitPixels(100, 950, 500, 1000), 500);
  EXPECT_EQ(LitPixels(100, 900, 500, 945), 0);
  EXPECT_EQ(LitPixels(0, 0, 640, 690), 0);
  // the centred red glyph: red pixels around the box centre, none at its left end
  int red = 0, redLeft = 0;
  for (int y = 700; y < 800; ++y)
    for (int x = 100; x < 500; ++x) {
      Rgb c = At(x, y);
      if (c.r > 128 && c.g < 64 && c.b < 64) (x < 250 ? redLeft : red)++;
    }
  EXPECT_GT(red, 200);
  EXPECT_EQ(redLeft, 0);
}

// A long text in a small viewport (a policy file of megabytes): only the
// lines in view are rasterised, and those are drawn as before.
TEST_F(SceneRendererTest, OnlyTheLinesOfALongTextThatAreInViewAreRasterised) {
  std::string lines;
  for (int i = 0; i < 3000; ++i) lines += "行" + std::to_string(i) + "\\n";
  Build(Box("Viewport", 100, 500, 400, 100, "{type: RectMask}",
            "        - name: Long\n"
            "          position: [0, 30000, 0]\n"
            "          rect: {anchorMin: [0, 1], anchorMax: [1, 1], pivot: [0, 1], size: [0, 80000]}\n"
            "          components: [{type: Text, fields: {text: \"" + lines + "\", fontSize: 20, color: '#FFFFFF'}}]\n"));
  Draw();
  EXPECT_GT(LitPixels(100, 500, 500, 600), 300) << "the lines in view are drawn";
  EXPECT_EQ(LitPixels(0, 0, 640, 495), 0);
  EXPECT_EQ(LitPixels(0, 605, 640, 1136), 0);
  EXPECT_LT(renderer_->cachedTextCount(), 20u);
}

TEST_F(SceneRendererTest, WritesTheFrameAsPng) {
  Build(Box("Red", 0, 0, 640, 568, "{type: Image, fields: {color: '#FF0000'}}"));
  Draw();
  auto path = std::filesystem::path(TESSERA_BINARY_DIR) / "render_test_frame.png";
  std::filesystem::remove(path);
  ASSERT_TRUE(renderer_->SavePng(path.string()));
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
  SDL_Surface* png = IMG_Load(path.string().c_str());
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->w, 640);
  EXPECT_EQ(png->h, 1136);
  EXPECT_EQ(png->format->BytesPerPixel, 3);
  auto pixel = [&](int x, int row) {
    auto* p = static_cast<uint8_t*>(png->pixels) + row * png->pitch + x * 3;
    return Rgb{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(10, 1130), kRed);  // bottom rows (y up in the canvas)
  EXPECT_EQ(pixel(10, 10), kBlack);
  SDL_FreeSurface(png);
}

TEST_F(SceneRendererTest, WindowClicksReachTheButtonUnderThem) {
  Build(Box("Button", 100, 100, 100, 100, "{type: Image}, {type: Button}"));
  int clicks = 0;
  harness_.Find("Button")->GetComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  harness_.RunFrames(1);
  // a 320x568 window shows the canvas at half size: canvas (150, 150) is at (75, 493)
  auto mapping = CanvasMapping::Fit(320, 568, {640, 1136});
  EventTranslator translator;
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button = {SDL_MOUSEBUTTONDOWN, 0, 0, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 1, 0, 75, 493};
  translator.Handle(event, mapping);
  event.type = SDL_MOUSEBUTTONUP;
  event.button.type = SDL_MOUSEBUTTONUP;
  translator.Handle(event, mapping);
  harness_.RunFrames(1);
  EXPECT_EQ(clicks, 1);
  // outside the button (canvas (250, 150)) nothing happens
  event.button.x = 125;
  event.type = event.button.type = SDL_MOUSEBUTTONDOWN;
  translator.Handle(event, mapping);
  event.type = event.button.type = SDL_MOUSEBUTTONUP;
  translator.Handle(event, mapping);
  harness_.RunFrames(1);
  EXPECT_EQ(clicks, 1);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_TRUE(translator.Handle(quit, mapping));
}

// How white text on black covers an area of output pixels: fully lit pixels,
// edge pixels (partly covered), and the bounding box of everything lit.
struct Coverage {
  int lit = 0, edge = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Coverage CoverageOf(SDL_Surface* s, int x0, int y0, int x1, int y1) {
  Coverage c;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int v = OutputPixel(s, x, y).g;
      if (v >= 224) ++c.lit;
      else if (v >= 32) ++c.edge;
      if (v < 32) continue;
      c.x0 = std::min(c.x0, x);
      c.y0 = std::min(c.y0, y);
      c.x1 = std::max(c.x1, x + 1);
      c.y1 = std::max(c.y1, y + 1);
    }
  return c;
}

bool Within(const Rect& inner, const Rect& outer, float tolerance) {
  return inner.x >= outer.x - tolerance && inner.y >= outer.y - tolerance &&
         inner.xMax() <= outer.xMax() + tolerance && inner.yMax() <= outer.yMax() + tolerance;
}

const char* const kSampleLabel =
    "    - name: Label\n"
    "      position: [40, 800, 0]\n"
    "      rect: {anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [560, 120]}\n"
    "      components: [{type: Text, fields: {text: '日本語のテキスト\\nSharp text 123', fontSize: 36, color: '#FFFFFF'}}]\n";

// At twice the design size the glyphs are rasterised at twice the pixels, not
// stretched: the same text covers four times the pixels, while its edges (one
// or two pixels of partial cover at any size) grow only with its outline.
TEST_F(SceneRendererTest, TextIsRasterisedAtTheOutputScale) {
  Build(kSampleLabel);
  Draw();
  HeadlessDisplay large({1280, 2272});
  SceneRenderer largeRenderer(large.renderer(), *fonts_);
  largeRenderer.Draw(Engine::the().scene());
  Coverage one = CoverageOf(display_.surface(), 0, 1136 - 920, 640, 1136 - 800);
  Coverage two = CoverageOf(large.surface(), 0, 2 * (1136 - 920), 1280, 2 * (1136 - 800));
  ASSERT_GT(one.lit, 500);
  EXPECT_NEAR(double(two.lit + two.edge) / (one.lit + one.edge), 4, 0.6);
  double edgeShareOne = double(one.edge) / (one.lit + one.edge);
  double edgeShareTwo = double(two.edge) / (two.lit + two.edge);
  EXPECT_LT(edgeShareTwo, 0.7 * edgeShareOne) << "edges as wide in pixels as at the design size: stretched";
  // in the same place: the bounding box doubles
  EXPECT_NEAR(two.x0, 2 * one.x0, 2);
  EXPECT_NEAR(two.y0, 2 * one.y0, 2);
  EXPECT_NEAR(two.x1, 2 * one.x1, 3);
  EXPECT_NEAR(two.y1, 2 * one.y1, 3);
}

// Rasters are made for one scale at a time: drawing at another one replaces
// them instead of adding to them, however often the scale changes.
TEST_F(SceneRendererTest, TheTextCacheStaysBoundedWhenTheScaleChanges) {
  Build(kSampleLabel);
  Engine::the().RunLayout();
  size_t texts = 0, bytesAtOne = 0;
  for (int round = 0; round < 3; ++round) {
    for (float scale : {1.f, 2.f, 1.5f, 0.5f, 1.25f}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", round " << round);
      int w = int(640 * scale), h = int(1136 * scale);
      SDL_Texture* target =
          SDL_CreateTexture(display_.renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
      ASSERT_NE(target, nullptr) << SDL_GetError();
      ASSERT_EQ(SDL_SetRenderTarget(display_.renderer(), target), 0) << SDL_GetError();
      renderer_->Draw(Engine::the().scene());
      SDL_SetRenderTarget(display_.renderer(), nullptr);
      SDL_DestroyTexture(target);
      if (texts == 0) texts = renderer_->cachedTextCount();
      EXPECT_EQ(renderer_->cachedTextCount(), texts);
      if (scale == 1) bytesAtOne = renderer_->cachedTextBytes();
      // the rasters are made at this scale: their pixels grow with its square
      EXPECT_NEAR(double(renderer_->cachedTextBytes()) / double(bytesAtOne), scale * scale, 0.25 * scale * scale);
    }
  }
  EXPECT_GT(texts, 0u);
}

// Only the lines within the viewport (and the canvas) are rasterised,
// wherever the text is scrolled to.
TEST_F(SceneRendererTest, OnlyLinesInsideTheClipAreRasterised) {
  Node& content = BuildLongTextInViewport();
  float end = PreferredHeight(*content.GetComponent<Text>(), 400) - 200;
  // lines are about 30 high: seven fit in the viewport, and those within a
  // margin of the font size (24) past either edge are drawn too
  for (float scrolled : {0.f, end / 3, end * 2 / 3, end}) {
    SCOPED_TRACE(testing::Message() << "scrolled " << scrolled);
    content.localPosition.y = scrolled;
    SceneRenderer fresh(display_.renderer(), *fonts_);
    Engine::the().RunLayout();
    fresh.Draw(Engine::the().scene());
    EXPECT_GE(fresh.cachedTextCount(), 6u);
    EXPECT_LE(fresh.cachedTextCount(), 12u);
    EXPECT_GT(LitPixels(100, 400, 500, 600), 300) << "the lines in the viewport are drawn";
  }
}

// Hostile texts are cut to what shows, never rasterised whole.
TEST_F(SceneRendererTest, HugeTextsAndSizesStayWithinBoundedRasters) {
  std::string longLabel, longText;
  // 60,000 characters each, no two runs or lines alike (alike ones would share a raster)
  for (int i = 0; i < 12000; ++i) longLabel += fmt::format("{:05}", i);
  for (int i = 0; i < 6000; ++i) longText += fmt::format("長い{:04}\xFF\xFE ", i);
  Build(Box("LongLabel", 0, 1000, 640, 40,
            "{type: Text, fields: {text: '" + longLabel + "', fontSize: 24, color: '#FFFFFF', wordWrap: false}}") +
        Box("LongText", 0, 0, 640, 900, "{type: Text, fields: {text: '" + longText + "', fontSize: 24, color: '#FFFFFF'}}") +
        Box("HugeTag", 0, 940, 320, 60, "{type: Text, fields: {text: '<size=100000>大</size>', color: '#FFFFFF'}}") +
        Box("HugeSize", 320, 940, 320, 60, "{type: Text, fields: {text: 'A', fontSize: 1e9, color: '#FFFFFF'}}"));
  Draw();
  EXPECT_GT(LitPixels(0, 1000, 640, 1040), 1000) << "the long label shows its start";
  EXPECT_GT(LitPixels(0, 0, 640, 900), 10000) << "the long text fills its box";
  // a 256-unit glyph is at most about 256 x 300 pixels (300 KB); the rest is
  // what a full screen of text takes
  EXPECT_LT(renderer_->cachedTextBytes(), size_t(8) << 20);
  EXPECT_LT(renderer_->cachedTextCount(), 200u);
}

TEST_F(SceneRendererTest, TextRastersStayWithinTheirBudget) {
  Node& content = BuildLongTextInViewport();
  constexpr size_t kBudget = 512 << 10;  // about twenty lines of rasters
  SceneRenderer budgeted(display_.renderer(), *fonts_, kBudget);
  float end = PreferredHeight(*content.GetComponent<Text>(), 400) - 200;
  size_t most = 0;
  for (float scrolled = 0; scrolled <= end; scrolled += 150) {
    content.localPosition.y = scrolled;
    Engine::the().RunLayout();
    budgeted.Draw(Engine::the().scene());
    most = std::max(most, budgeted.cachedTextBytes());
  }
  EXPECT_LE(most, kBudget);
  EXPECT_GT(most, kBudget / 2) << "the budget was never reached: the test scrolled too little";
  EXPECT_GT(LitPixels(100, 400, 500, 600), 300) << "what is in view is still drawn";
}

// What hit testing says of a drawn text matches where its glyphs are: a word
// drawn red lies inside the rectangles of its characters, each of them holds
// some of it, and a point in them finds a character of the word.
TEST_F(SceneRendererTest, CharacterRectanglesHoldWhatIsDrawn) {
  const std::string kRed = "<color=#FF0000>", kEnd = "</color>";
  struct Case {
    const char* name;
    std::string before, word, after;
    std::string fields;  // more Text fields
    float width = 400, scale = 1;
    size_t pieces = 1;   // lines the word is drawn on
  };
  const Case cases[] = {
      {"latin", "Tap the ", "link", " here", "", 400},
      {"japanese centred", "詳しくは", "こちら", "をご覧ください", ", alignment: MiddleCenter", 400},
      {"bold right", "<b>Bold ", "words", " here</b>", ", alignment: UpperRight", 400},
      {"italic below, spaced", "First line\\n<i>an ", "italic", " word</i>", ", alignment: LowerLeft, lineSpacing: 1.5", 400},
      {"wrapped link", "ファンクラブの", "最新ニュースはこちらから", "どうぞ", "", 420, 1, 2},
      {"scaled node", "Tap the ", "link", " here", ", alignment: MiddleCenter", 300, 1.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = c.before + kRed + c.word + kEnd + c.after;
    Build("    - name: Label\n"
          "      position: [60, 700, 0]\n"
          "      scale: [" + std::to_string(c.scale) + ", " + std::to_string(c.scale) + ", 1]\n"
          "      rect: {anchorMin: [0, 0], anchorMax: [0, 0], pivot: [0, 0], size: [" + std::to_string(c.width) + ", 160]}\n"
          "      components: [{type: Text, fields: {text: \"" + source + "\", fontSize: 32, color: '#FFFFFF'" + c.fields + "}}]\n");
    Draw();
    const Text& text = *harness_.Find("Label")->GetComponent<Text>();
    size_t begin = text.text.find(kRed) + kRed.size(), end = begin + c.word.size();
    std::vector<Rect> rects = RangeRectsOnCanvas(text, begin, end);
    ASSERT_EQ(rects.size(), c.pieces);
    auto inside = [&](int x, int y) {
      for (const Rect& r : rects)
        if (x >= r.x - 3 && x <= r.xMax() + 3 && y >= r.y - 3 && y <= r.yMax() + 3) return true;
      return false;
    };
    int redOutside = 0;
    std::vector<int> redIn(rects.size(), 0);
    for (int y = 600; y < 1136; ++y)
      for (int x = 0; x < 640; ++x) {
        Rgb p = At(x, y);
        if (p.r < 100 || p.g > p.r / 2) continue;
        if (!inside(x, y)) ++redOutside;
        for (size_t i = 0; i < rects.size(); ++i)
          if (rects[i].Contains({float(x), float(y)})) ++redIn[i];
      }
    EXPECT_EQ(redOutside, 0);
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_GT(redIn[i], 40) << "piece " << i;
      auto hit = CharacterAtCanvasPoint(text, rects[i].center());
      ASSERT_TRUE(hit.has_value()) << "piece " << i;
      EXPECT_GE(hit->sourceOffset, begin);
      EXPECT_LT(hit->sourceOffset, end);
      EXPECT_TRUE(Within(hit->rect, rects[i], 0.01f)) << "the hit character lies in its piece";
    }
    EXPECT_FALSE(CharacterAtCanvasPoint(text, {50, 750}).has_value()) << "left of the box";
    harness_.Find("Canvas")->DestroyImmediate();
  }
}

// An input field 400 x 80 at canvas (100, 500) with a "Text" child filling it:
// white, 40 high, left and middle aligned.
class InputFieldRenderTest : public SceneRendererTest {
 protected:
  InputField& BuildField(const std::string& text) {
    Build(Box("Field", 100, 500, 400, 80, "{type: Image, fields: {color: '#000000'}}, {type: InputField}",
              "        - name: Text\n"
              "          rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}\n"
              "          components: [{type: Text, fields: {fontSize: 40, color: '#FFFFFF', alignment: MiddleLeft, "
              "wordWrap: false}}]\n"));
    auto& field = *harness_.Find("Field")->GetComponent<InputField>();
    field.SetTextWithoutNotify(text);
    return field;
  }
  // Where the caret stands at the end of the text (canvas x).
  static int EndOfText(const InputField& field) {
    TextLayout layout = LayoutText(*field.textComponent, 400);
    return 100 + int(std::lround(layout.characters.empty() ? 0 : layout.characters.back().rect.xMax()));
  }
  // The caret and the text are white, the focus ring around the field is not.
  int WhitePixels(int x0, int y0, int x1, int y1) const {
    int white = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (Rgb c = At(x, y); c.r > 128 && c.g > 128 && c.b > 128) ++white;
    return white;
  }
  // White pixels in the 2-unit column at canvas x across the field's height.
  int LitColumn(int x) const { return WhitePixels(x - 1, 500, x + 1, 580); }
};

TEST_F(InputFieldRenderTest, TheCaretStandsAtTheEndOfTheTextWhileTheFieldIsBeingEdited) {
  for (const char* text : {"", "ab", "あいう"}) {
    SCOPED_TRACE(text);
    InputField& field = BuildField(text);
    int x = EndOfText(field);
    Draw();
    EXPECT_EQ(LitColumn(x), 0) << "a caret without the focus";
    field.ActivateInputField();
    Draw();
    // a bar 2 wide and about a line (40) high, centred in the field like the text
    EXPECT_GE(LitColumn(x), 2 * 36);
    EXPECT_EQ(WhitePixels(x - 1, 500, x + 1, 515) + WhitePixels(x - 1, 565, x + 1, 580), 0);
    EXPECT_EQ(LitColumn(x + 4), 0);
    field.readOnly = true;
    Draw();
    EXPECT_EQ(LitColumn(x), 0) << "a caret in a read-only field";
    harness_.Find("Canvas")->DestroyImmediate();
  }
}

TEST_F(InputFieldRenderTest, TheFocusedFieldHasAnAccentRingJustOutsideIt) {
  InputField& field = BuildField("ab");
  const Rgb kAccent{0xE8, 0x45, 0x7C};
  // Around the field (100..500 x 500..580): 2 units out on every side.
  const std::pair<int, int> ring[] = {{99, 540}, {500, 540}, {300, 580}, {300, 499}};
  const std::pair<int, int> offRing[] = {{96, 540}, {503, 540}, {300, 583}, {300, 496}, {102, 540}};
  Draw();
  for (auto [x, y] : ring) EXPECT_TRUE(Near(At(x, y), kBlack)) << "without the focus at " << x << "," << y;
  field.ActivateInputField();
  Draw();
  for (auto [x, y] : ring) EXPECT_TRUE(Near(At(x, y), kAccent)) << x << "," << y;
  for (auto [x, y] : offRing) EXPECT_FALSE(Near(At(x, y), kAccent, 60)) << x << "," << y;
  field.interactable = false;  // the focus goes in the next input phase; the ring at once
  Draw();
  for (auto [x, y] : ring) EXPECT_TRUE(Near(At(x, y), kBlack)) << "inert at " << x << "," << y;
}

TEST_F(InputFieldRenderTest, TheCaretBlinksOnTheFrameClockAndShowsAgainOnTyping) {
  InputField& field = BuildField("ab");
  field.caretBlinkRate = 1;  // on for 500 ms, off for 500 ms
  field.ActivateInputField();
  int x = EndOfText(field);
  const std::pair<int, bool> blink[] = {{0, true}, {24, true}, {12, false}, {18, false}, {12, true}};
  for (auto [frames, shown] : blink) {
    harness_.RunFrames(frames);
    Draw();
    EXPECT_EQ(LitColumn(x) > 0, shown) << "at " << Engine::the().NowMs() << " ms";
  }
  harness_.RunFrames(36);
  Draw();
  EXPECT_EQ(LitColumn(x), 0) << "off again at " << Engine::the().NowMs() << " ms";
  input::TextInput("c");  // a typed character shows the caret at once
  harness_.RunFrames(1);
  Draw();
  EXPECT_GT(LitColumn(EndOfText(field)), 0);
}

TEST_F(InputFieldRenderTest, TheEndOfATextLongerThanTheFieldShowsWhereverItIsScrolledTo) {
  // 22 units a character: from 44 on the text sits wholly left of the canvas, scrolled to its end.
  for (int characters : {30, 44, 60, 200}) {
    SCOPED_TRACE(characters);
    InputField& field = BuildField(std::string(size_t(characters), 'a'));
    field.ActivateInputField();
    harness_.RunFrames(1);
    ASSERT_GT(field.textScroll().x, 0);
    Draw();
    EXPECT_GT(WhitePixels(110, 520, 490, 560), 1500) << "the characters before the caret";
    field.DeactivateInputField();
    Draw();
    EXPECT_GT(WhitePixels(110, 520, 490, 560), 1500) << "where the edit left it";
    EXPECT_EQ(WhitePixels(0, 500, 98, 580), 0) << "nothing beside the field";
    harness_.Find("Canvas")->DestroyImmediate();
  }
}

TEST_F(InputFieldRenderTest, TypedTagsShowAsTyped) {
  InputField& field = BuildField("");
  field.ActivateInputField();
  input::TextInput("<b>x</b>");
  harness_.RunFrames(1);
  TextLayout layout = LayoutText(*field.textComponent, 400);
  EXPECT_EQ(layout.characters.size(), 8u);
  ASSERT_EQ(layout.lines.size(), 1u);
  for (const TextRun& run : layout.lines[0].runs) EXPECT_FALSE(run.style.bold) << run.text;
  Draw();
  // a lone bold x would end some 25 units into the field
  EXPECT_GT(LitPixels(160, 500, 500, 580), 200);
}

// Keeps the compositions it is shown.
class CompositionRecorder : public Component, public TextInputTarget {
 public:
  std::vector<std::string> compositions;
  void OnTextInput(const std::string&) override {}
  void OnTextComposition(const std::string& utf8) override { compositions.push_back(utf8); }
  bool OnKey(const KeyEvent&) override { return false; }
  void OnFocusLost() override {}
};

TEST_F(SceneRendererTest, ImeCompositionsArriveWholeHoweverLong) {
  auto& recorder = Engine::the().scene().root().CreateChild("Field").AddComponent<CompositionRecorder>();
  input::SetFocus(&recorder);
  const std::string shortText = "にほん";
  std::string longText;  // 60 bytes, too long for a plain editing event
  for (int i = 0; i < 20; ++i) longText += "ご";
  auto mapping = CanvasMapping::Fit(640, 1136, {640, 1136});
  EventTranslator translator;

  SDL_Event edit{};
  edit.type = edit.edit.type = SDL_TEXTEDITING;
  SDL_strlcpy(edit.edit.text, shortText.c_str(), sizeof edit.edit.text);
  translator.Handle(edit, mapping);
  SDL_Event extended{};
  extended.type = extended.editExt.type = SDL_TEXTEDITING_EXT;
  extended.editExt.text = SDL_strdup(longText.c_str());  // the translator frees it
  translator.Handle(extended, mapping);
  harness_.RunFrames(1);
  EXPECT_EQ(recorder.compositions, (std::vector<std::string>{shortText, longText}));
}

SDL_Event KeyPress(SDL_Keycode key, Uint16 modifiers = KMOD_NONE, bool repeat = false) {
  SDL_Event event{};
  event.type = event.key.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  event.key.repeat = repeat;
  return event;
}

TEST_F(SceneRendererTest, SdlKeysArriveAsTheEngineKeysTheyStandFor) {
  std::vector<std::string> arrived;
  for (const char* name : {"Escape", "F11", "Ctrl+V", "Shift+Left", "Home", "Enter", "Delete", "Alt+Space"})
    keys::Bind(*ParseKeyName(name), [&arrived, name] { arrived.push_back(name); });
  auto mapping = CanvasMapping::Fit(640, 1136, {640, 1136});
  EventTranslator translator;
  for (const SDL_Event& event : {KeyPress(SDLK_ESCAPE), KeyPress(SDLK_ESCAPE, KMOD_NONE, true), KeyPress(SDLK_F11, KMOD_NONE, true),
                                 KeyPress(SDLK_v), KeyPress(SDLK_v, KMOD_RCTRL), KeyPress(SDLK_LEFT, KMOD_LSHIFT),
                                 KeyPress(SDLK_HOME), KeyPress(SDLK_KP_ENTER), KeyPress(SDLK_DELETE, KMOD_NONE, true),
                                 KeyPress(SDLK_SPACE, KMOD_LALT), KeyPress(SDLK_a), KeyPress(SDLK_F12)})
    translator.Handle(event, mapping);
  harness_.RunFrames(1);
  // Held-down repeats of Escape and F11 act once; a plain V is typed text; A and F12 are no keys of the engine.
  EXPECT_EQ(arrived, (std::vector<std::string>{"Escape", "Ctrl+V", "Shift+Left", "Home", "Enter", "Delete", "Alt+Space"}));
}

// A scroll view over the whole canvas, its content scrolled 500 down; SDL's
// wheel turns away from the user (y > 0) scroll back up, unless flipped.
TEST_F(SceneRendererTest, SdlWheelTurnsScrollTheViewUnderThePointerTheWayTheUserMeans) {
  Build(Box("Scroll", 0, 0, 640, 1136, "{type: Image}, {type: ScrollView, fields: {content: {ref: Scroll/Content}, horizontal: false}}",
            "        - name: Content\n"
            "          rect: {anchorMin: [0, 1], anchorMax: [1, 1], pivot: [0.5, 1], size: [0, 5000]}\n"));
  Node& content = *harness_.Find("Content");
  content.localPosition.y = 500;
  harness_.RunFrames(1);
  auto mapping = CanvasMapping::Fit(640, 1136, {640, 1136});
  EventTranslator translator;
  struct Turn {
    float preciseY;
    Uint32 direction;
    float position;
  };
  const Turn turns[] = {{1, SDL_MOUSEWHEEL_NORMAL, 436}, {-0.5f, SDL_MOUSEWHEEL_NORMAL, 468}, {1, SDL_MOUSEWHEEL_FLIPPED, 532}};
  for (const auto& turn : turns) {
    SDL_Event wheel{};
    wheel.type = wheel.wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = turn.preciseY;
    wheel.wheel.y = int(turn.preciseY);
    wheel.wheel.direction = turn.direction;
    wheel.wheel.mouseX = 320;
    wheel.wheel.mouseY = 568;
    translator.Handle(wheel, mapping);
    harness_.RunFrames(1);
    EXPECT_FLOAT_EQ(content.localPosition.y, turn.position);
  }
}

TEST(CanvasMappingTest, FitsTheCanvasWithLetterboxing) {
  struct Case {
    float w, h;
    float scale, ox, oy;
  };
  const Case cases[] = {{640, 1136, 1, 0, 0}, {320, 568, 0.5f, 0, 0}, {1000, 1136, 1, 180, 0}, {640, 2272, 1, 0, 568}};
  for (auto c : cases) {
    auto m = CanvasMapping::Fit(c.w, c.h, {640, 1136});
    EXPECT_FLOAT_EQ(m.scale, c.scale);
    EXPECT_FLOAT_EQ(m.offsetX, c.ox);
    EXPECT_FLOAT_EQ(m.offsetY, c.oy);
    Vec2 back = m.ToCanvas(m.ToOutput({100, 200}));
    EXPECT_NEAR(back.x, 100, 1e-3);
    EXPECT_NEAR(back.y, 200, 1e-3);
  }
  auto m = CanvasMapping::Fit(360, 640, {640, 1136});
  Vec2 bottomLeft = m.ToCanvas({m.offsetX, m.offsetY + 1136 * m.scale});
  EXPECT_NEAR(bottomLeft.x, 0, 1e-3);
  EXPECT_NEAR(bottomLeft.y, 0, 1e-3);
}

}  // namespace
}  // namespace engine::sdl
