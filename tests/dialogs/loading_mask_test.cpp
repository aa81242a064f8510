#include "core/LoadingMask.h"
#include "tests/dialogs/dialog_fixture.h"

#include <gtest/gtest.h>

using Tessera::LoadingMask;
using namespace std::chrono_literals;

namespace {

class LoadingMaskTest : public dialogs_test::DialogTest {
 protected:
  static float Alpha() { return LoadingMask::instance()->node().GetComponent<engine::CanvasGroup>()->alpha; }
  static bool CanvasOn() { return LoadingMask::instance()->_canvas->enabled(); }
  static const std::string& Text() { return LoadingMask::instance()->_text->text; }

  static float IconAlpha(engine::AnimatedImage* icon) { return icon->node().GetComponent<engine::Image>()->color.a; }

  // Prepares the overlay and runs until its icons play. Prepare reports once
  // the front icon plays; the back one decodes on a worker of its own.
  void PrepareAndWait() {
    int completions = 0;
    LoadingMask::Prepare([&] { ++completions; });
    ASSERT_TRUE(h.AwaitBackground([&] { return completions > 0; }, 5s));
    ASSERT_TRUE(h.AwaitBackground([] { return LoadingMask::instance()->_iconBack->IsPlaying(); }, 5s));
    h.RunFrames(10);
    EXPECT_EQ(completions, 1);
  }
};

}  // namespace

TEST_F(LoadingMaskTest, HideWithoutAnOverlayDoesNothing) {
  LoadingMask::Hide();
  h.RunFrames(10);
  EXPECT_EQ(LoadingMask::instance(), nullptr);
  EXPECT_EQ(h.engine().scene().root().childCount(), 0u);
  EXPECT_TRUE(h.log().Lines().empty()) << h.log().All();
}

TEST_F(LoadingMaskTest, PrepareBuildsTheOverlayHiddenAndReportsOnceTheIconAnimates) {
  PrepareAndWait();
  ASSERT_NE(LoadingMask::instance(), nullptr);
  EXPECT_FALSE(CanvasOn());
  EXPECT_TRUE(LoadingMask::instance()->_iconFront->IsPlaying());
  EXPECT_TRUE(LoadingMask::instance()->_iconBack->IsPlaying());

  // The icon really animates: its frame changes while time passes.
  auto* image = LoadingMask::instance()->_iconFront->node().GetComponent<engine::Image>();
  auto before = image->sprite->texture;
  h.RunFrames(30);
  EXPECT_NE(image->sprite->texture, before);
}

TEST_F(LoadingMaskTest, ShowFadesInOverEverythingAndThenShowsTheMessage) {
  PrepareAndWait();
  h.engine().scene().root().CreateChild("Screen").AddComponent<engine::Canvas>();

  LoadingMask::Show("読み込み中");
  EXPECT_TRUE(CanvasOn());
  EXPECT_EQ(h.engine().scene().root().children().back().get(), &LoadingMask::instance()->node());
  h.RunFrames(3);
  EXPECT_GT(Alpha(), 0.f);
  EXPECT_LT(Alpha(), 1.f);
  EXPECT_EQ(Text(), "") << "the text waits for the end of the fade";
  h.RunFrames(4);
  EXPECT_FLOAT_EQ(Alpha(), 1.f);
  EXPECT_EQ(Text(), "読み込み中");
  EXPECT_FLOAT_EQ(IconAlpha(LoadingMask::instance()->_iconFront), 1.f);
  EXPECT_FLOAT_EQ(IconAlpha(LoadingMask::instance()->_iconBack), 1.f);

  LoadingMask::SetText("あと少し");
  EXPECT_EQ(Text(), "あと少し");
}

TEST_F(LoadingMaskTest, ShowWithAnEmptyMessageShowsTheOverlayWithoutText) {
  PrepareAndWait();
  LoadingMask::SetText("old");
  LoadingMask::Show("");
  h.RunFrames(8);
  EXPECT_FLOAT_EQ(Alpha(), 1.f);
  EXPECT_EQ(Text(), "");
}

TEST_F(LoadingMaskTest, HideFadesOutAndThenDisablesTheOverlayWhateverTheNumberOfShows) {
  PrepareAndWait();
  LoadingMask::Show("a");
  LoadingMask::Show("b");
  h.RunFrames(8);
  LoadingMask::Hide();
  h.RunFrames(3);
  EXPECT_TRUE(CanvasOn());
  EXPECT_GT(Alpha(), 0.f);
  EXPECT_LT(Alpha(), 1.f);
  h.RunFrames(4);
  EXPECT_FLOAT_EQ(Alpha(), 0.f);
  EXPECT_FALSE(CanvasOn());
}

TEST_F(LoadingMaskTest, AShowRightAfterAHideKeepsTheOverlayShown) {
  PrepareAndWait();
  LoadingMask::Show("");
  h.RunFrames(8);
  LoadingMask::Hide();
  h.RunFrames(2);
  LoadingMask::Show("again");
  h.RunFrames(12);
  EXPECT_TRUE(CanvasOn());
  EXPECT_FLOAT_EQ(Alpha(), 1.f);
  EXPECT_EQ(Text(), "again");
}

TEST_F(LoadingMaskTest, WithAnIconThatNeverPlaysShowEnablesTheOverlayButItsAlphaDoesNotRise) {
  engine::InstallImageDecoder({[](const std::vector<uint8_t>&, engine::PictureSize) { return engine::TexturePtr{}; },
                               [](const std::vector<uint8_t>&) { return std::optional<engine::ImageFrames>{}; }});
  LoadingMask::Show("message");
  ASSERT_TRUE(h.AwaitBackground([&] { return h.log().Contains("LoadingIcon.gif"); }, 5s)) << h.log().All();
  h.RunFrames(10);
  EXPECT_TRUE(CanvasOn());
  EXPECT_FLOAT_EQ(Alpha(), 0.f);
  EXPECT_EQ(Text(), "message");
  EXPECT_FALSE(LoadingMask::instance()->_iconFront->IsPlaying());
}

TEST_F(LoadingMaskTest, TheOverlayLivesWithItsScene) {
  PrepareAndWait();
  LoadingMask::Show("");
  h.engine().ResetScene();
  EXPECT_EQ(LoadingMask::instance(), nullptr);
  LoadingMask::Hide();
  h.RunFrames(2);
  EXPECT_EQ(LoadingMask::instance(), nullptr);
  PrepareAndWait();
  EXPECT_NE(LoadingMask::instance(), nullptr);
}
