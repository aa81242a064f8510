// The layout on the real font (SDL2_ttf with the font fontconfig finds).
#include "platform/sdl/sdl_fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace engine::sdl {
namespace {

class FontMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override { metrics_ = &InstallFontMetrics(); }
  void TearDown() override { FontMetrics::uninstall(); }
  SdlFontMetrics* metrics_ = nullptr;
};

TEST_F(FontMetricsTest, FindsTheJapaneseFont) {
  EXPECT_NE(metrics_->file().find("ipagp"), std::string::npos) << metrics_->file();
}

TEST_F(FontMetricsTest, MeasuresJapaneseAndLatin) {
  FontStyle body{24, false, false};
  float kana = metrics_->Advance("あ", body);
  EXPECT_GT(kana, 12);
  EXPECT_LE(kana, 26);
  // proportional: a narrow Latin letter is narrower than a kana
  EXPECT_LT(metrics_->Advance("i", body), kana);
  EXPECT_NEAR(metrics_->Advance("あ", FontStyle{48, false, false}), 2 * kana, 2);
  EXPECT_GE(metrics_->LineHeight(24), 24);
  EXPECT_GT(metrics_->Ascent(24), 12);
  EXPECT_LT(metrics_->Ascent(24), metrics_->LineHeight(24));
}

// A run is drawn as one raster placed at the layout's position; the sum of
// its characters' advances must match how wide the font draws it, or styled
// runs overlap or leave gaps (slanted and emboldened glyphs are the risk).
TEST_F(FontMetricsTest, AdvancesAddUpToTheDrawnRunWidth) {
  const FontStyle styles[] = {{24, false, false}, {24, true, false}, {24, false, true}, {34, true, false}};
  for (const FontStyle& style : styles) {
    for (const char* run : {"ファンクラブ", "Welcome to the fan club", "ニュース / NEWS"}) {
      SCOPED_TRACE(std::string(run) + (style.bold ? " bold" : "") + (style.italic ? " italic" : ""));
      auto face = metrics_->FaceFor(style);
      int drawnWidth = 0, height = 0;
      ASSERT_EQ(TTF_SizeUTF8(face.font, run, &drawnWidth, &height), 0);
      float advance = metrics_->Advance(run, style);
      // the drawn width may exceed the advance by one glyph's slant or overhang
      EXPECT_LE(advance, drawnWidth + 1);
      EXPECT_GE(advance, drawnWidth - style.size * 0.3f);
    }
  }
}

TEST_F(FontMetricsTest, JapaneseSentenceWrapsWithinTheWidth) {
  auto owned = std::make_unique<Text>();
  Text& text = *owned;
  text.text = "ファンクラブ会員限定のニュースをお届けします。最新の情報をお見逃しなく！";
  text.fontSize = 24;
  text.lineSpacing = 1.25f;
  TextLayout one = LayoutText(text, 10000);
  ASSERT_EQ(one.lines.size(), 1u);
  TextLayout wrapped = LayoutText(text, 300);
  EXPECT_GE(wrapped.lines.size(), 3u);
  for (auto& line : wrapped.lines) EXPECT_LE(line.width, 300);
  EXPECT_FLOAT_EQ(wrapped.preferredHeight, wrapped.lines.size() * metrics_->LineHeight(24) * 1.25f);
  // no line starts with the closing marks
  for (size_t i = 1; i < wrapped.lines.size(); ++i) {
    const std::string& first = wrapped.lines[i].runs.front().text;
    EXPECT_NE(first.rfind("。", 0), 0u);
    EXPECT_NE(first.rfind("！", 0), 0u);
  }
}

TEST(FontFileTest, AMissingFontIsAnErrorNamingThePackage) {
  try {
    SdlFontMetrics metrics("/nonexistent/font.ttf");
    FAIL() << "opened a font that does not exist";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(kFontPackage), std::string::npos) << e.what();
  }
}

TEST(FontFileTest, TheOverrideWins) {
  setenv("TESSERA_FONT", "/from/env.ttf", 1);
  EXPECT_EQ(FindFontFile(), "/from/env.ttf");
  SetFontFile("/from/setter.ttf");
  EXPECT_EQ(FindFontFile(), "/from/setter.ttf");
  SetFontFile("");
  unsetenv("TESSERA_FONT");
  EXPECT_NE(FindFontFile().find("ipagp"), std::string::npos);
}

}  // namespace
}  // namespace engine::sdl
