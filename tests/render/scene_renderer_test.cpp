// Headless frames of small scenes: the expected colours at known places.
#include "platform/engine/input.h"
#include "platform/engine/ui/input_field.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"
#include "platform/sdl/sdl_renderer.h"
#include "tests/support/harness.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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
  // Lit pixels in the 2-unit column at canvas x across the field's height.
  int LitColumn(int x) const { return LitPixels(x - 1, 500, x + 1, 580); }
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
    EXPECT_EQ(LitPixels(x - 1, 500, x + 1, 515) + LitPixels(x - 1, 565, x + 1, 580), 0);
    EXPECT_EQ(LitColumn(x + 4), 0);
    field.readOnly = true;
    Draw();
    EXPECT_EQ(LitColumn(x), 0) << "a caret in a read-only field";
    harness_.Find("Canvas")->DestroyImmediate();
  }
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
  void OnBackspace() override {}
  void OnEnter() override {}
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
