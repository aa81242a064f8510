/*
 * Checks how automation finds a node by name or partial path: FindAll returns matches whatever
 * their state, while FindOnScreen and the harness's Tap accept only one that is active and in
 * view.
 */
#include "platform/engine/automation.h"
#include "platform/engine/ui/graphics.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

using tessera::testing::Harness;

TEST(Automation, TheFirstOnScreenMatchIsTakenAndParkedOrInactiveOnesAreSkipped) {
  Harness h;
  // The usable button comes last in tree order, so simply taking the first match would pick the
  // parked one.
  h.Build(R"(
root:
  name: Canvas
  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}
  components: [{type: Canvas}]
  children:
    - name: Parked
      position: [1000, 0]
      children: [{name: BackButton, rect: {size: [88, 88]}, components: [{type: Image}, {type: Button}]}]
    - name: Hidden
      active: false
      children: [{name: BackButton, rect: {size: [88, 88]}, components: [{type: Image}, {type: Button}]}]
    - name: Shown
      children: [{name: BackButton, rect: {size: [88, 88]}, components: [{type: Image}, {type: Button}]}]
)");
  // No frame has run yet, and the on-screen test needs laid-out rectangles.
  h.engine().RunLayout();
  EXPECT_EQ(engine::automation::FindAll(h.engine().scene().root(), "BackButton").size(), 3u);
  EXPECT_EQ(engine::automation::FindOnScreen("BackButton"), h.Find("Shown/BackButton"));
  EXPECT_EQ(engine::automation::FindOnScreen("Canvas/Shown/BackButton"), h.Find("Shown/BackButton"));
  // An off-screen match gives null; the search does not fall back to another BackButton.
  EXPECT_EQ(engine::automation::FindOnScreen("Parked/BackButton"), nullptr);

  int clicks[3] = {0, 0, 0};
  const char* names[3] = {"Parked/BackButton", "Hidden/BackButton", "Shown/BackButton"};
  for (int i = 0; i < 3; ++i) h.Find(names[i])->GetComponent<engine::Button>()->onClick.AddListener([&, i] { ++clicks[i]; });
  EXPECT_TRUE(h.Tap("BackButton"));
  EXPECT_EQ(clicks[0] + clicks[1], 0);
  EXPECT_EQ(clicks[2], 1);
  EXPECT_FALSE(h.Tap("NoSuchButton"));
}
