/*
 * Starts tweens on scene nodes, runs virtual frames part of the way and then well past the end,
 * and compares the values written to the node and the completion callbacks. The easing curves are
 * checked directly, without a scene.
 */
#include "platform/engine/ui/graphics.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

using tessera::testing::Harness;

TEST(Tweens, StartFromTheCurrentValueAndCompleteExactlyOnce) {
  Harness h;
  auto& node = h.engine().scene().root().CreateChild("N");
  node.localPosition = {10, 20, 0};
  int completions = 0;
  engine::TweenMove(node, {110, 20, 0}, 0.5f, {.ease = engine::Ease::Linear, .onComplete = [&] { ++completions; }});
  h.RunFrames(15);  // a quarter second (virtual)
  // 15 frames are 0.25 s, half of the 0.5 s duration, so x has covered half of the 100 units from
  // 10 and stands at 60.
  EXPECT_NEAR(node.localPosition.x, 10 + 100 * (15 / 60.0 / 0.5), 0.01);
  h.RunFrames(60);
  EXPECT_FLOAT_EQ(node.localPosition.x, 110);
  EXPECT_EQ(completions, 1);
}

TEST(Tweens, EasingsReachTheirEndsAndEaseOutRunsAheadOfLinear) {
  for (auto ease : {engine::Ease::Linear, engine::Ease::OutExpo, engine::Ease::OutQuad}) {
    EXPECT_FLOAT_EQ(engine::ApplyEase(ease, 0), 0);
    EXPECT_FLOAT_EQ(engine::ApplyEase(ease, 1), 1);
  }
  EXPECT_GT(engine::ApplyEase(engine::Ease::OutExpo, 0.3f), 0.3f);
  EXPECT_GT(engine::ApplyEase(engine::Ease::OutQuad, 0.3f), 0.3f);
}

TEST(Tweens, AlphaScaleAndRotateDriveTheirTargets) {
  Harness h;
  auto& node = h.engine().scene().root().CreateChild("N");
  // TweenAlpha is given the node but drives the alpha of its CanvasGroup, so the component is
  // added first.
  auto& group = node.AddComponent<engine::CanvasGroup>();
  group.alpha = 0.2f;
  engine::TweenAlpha(node, 1, 0.1f);
  engine::TweenScale(node, {2, 2, 1}, 0.1f);
  engine::TweenRotate(node, 90, 0.1f);
  h.RunFrames(1);
  EXPECT_GT(group.alpha, 0.2f);
  EXPECT_LT(group.alpha, 1.0f);
  h.RunFrames(10);
  EXPECT_FLOAT_EQ(group.alpha, 1);
  EXPECT_FLOAT_EQ(node.localScale.x, 2);
  EXPECT_FLOAT_EQ(node.rotation, 90);
}

TEST(Tweens, ATweenDiesWithItsTargetWithoutCompleting) {
  Harness h;
  auto& node = h.engine().scene().root().CreateChild("N");
  bool completed = false;
  engine::TweenMove(node, {100, 0, 0}, 0.5f, {.onComplete = [&] { completed = true; }});
  h.RunFrames(2);
  // About 33 ms into a 500 ms move; the 60 frames that follow would have been enough to finish it.
  node.Destroy();
  h.RunFrames(60);
  EXPECT_FALSE(completed);
  EXPECT_EQ(h.engine().tweens().ActiveCount(), 0u);
}

TEST(Tweens, ParallelSetReportsOnceAfterAllHaveEnded) {
  Harness h;
  auto& node = h.engine().scene().root().CreateChild("N");
  int reports = 0;
  std::vector<int> ended;
  engine::TweenParallel(
      {[&](auto done) {
         // done is captured by value because this starter has returned long before the tween ends.
         return engine::TweenMove(node, {50, 0, 0}, 0.1f, {.onComplete = [&, done] { ended.push_back(1); done(); }});
       },
       [&](auto done) {
         return engine::TweenScale(node, {3, 3, 1}, 0.4f, {.onComplete = [&, done] { ended.push_back(2); done(); }});
       }},
      [&] {
        EXPECT_EQ(ended.size(), 2u);
        ++reports;
      });
  // 12 frames are 0.2 s: the 0.1 s move has ended, while the 0.4 s scale is half way and holds
  // back the report.
  h.RunFrames(12);
  EXPECT_EQ(ended, (std::vector<int>{1}));
  EXPECT_EQ(reports, 0);
  h.RunFrames(60);
  EXPECT_EQ(reports, 1);
}
