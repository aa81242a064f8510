// Moving a node under another parent: by default it keeps its local values;
// asked to keep its world position, it stays where it is drawn, whatever the
// scale, rotation and anchors of the old and the new parent.

#include "platform/engine/node.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

using tessera::testing::Harness;

namespace {

struct Placement {
  engine::Vec2 anchor{0.5f, 0.5f};
  engine::Vec3 position;
  engine::Vec3 scale{1, 1, 1};
  float rotation = 0;
};

engine::Node& Place(engine::Node& node, const Placement& p) {
  node.rect.anchorMin = node.rect.anchorMax = p.anchor;
  node.rect.sizeDelta = {200, 120};
  node.localPosition = p.position;
  node.localScale = p.scale;
  node.rotation = p.rotation;
  return node;
}

// The canvas positions of three points of the node's own space: its pivot and
// two corners, which together fix position, scale and rotation.
std::vector<engine::Vec2> Landmarks(engine::Node& node) {
  node.RefreshLayout();
  const engine::Rect& r = node.localRect();
  const engine::Affine& w = node.worldTransform();
  return {w.Apply({0, 0}), w.Apply({r.x, r.y}), w.Apply({r.xMax(), r.yMax()})};
}

void ExpectSamePlaces(const std::vector<engine::Vec2>& actual, const std::vector<engine::Vec2>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 0.01f) << "landmark " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 0.01f) << "landmark " << i;
  }
}

struct ReparentCase {
  const char* name;
  Placement from;
  Placement to;
  Placement child;
};

const ReparentCase kCases[] = {
    {"plain parents", {.position = {-100, 50, 0}}, {.position = {150, -200, 0}}, {.position = {10, 20, 0}}},
    {"scaled new parent", {}, {.position = {30, 40, 0}, .scale = {2, 0.5f, 1}}, {.position = {-25, 60, 0}}},
    {"rotated old parent",
     {.position = {50, 0, 0}, .rotation = 30},
     {.position = {-80, 10, 0}},
     {.position = {40, -15, 0}, .rotation = 10}},
    {"rotated and scaled on both sides",
     {.position = {-60, 120, 0}, .scale = {1.5f, 1.5f, 1}, .rotation = -45},
     {.position = {90, -30, 0}, .scale = {0.5f, 0.5f, 1}, .rotation = 120},
     {.position = {15, 25, 0}, .scale = {1.2f, 0.8f, 1}, .rotation = 20}},
    {"anchored in corners",
     {.anchor = {0, 0}, .position = {30, 30, 0}, .rotation = 15},
     {.anchor = {1, 1}, .position = {-40, -60, 0}, .scale = {2, 2, 1}},
     {.anchor = {1, 0}, .position = {-20, 10, 0}}},
    {"mirrored child", {.rotation = 90}, {.scale = {3, 3, 1}}, {.position = {5, 5, 0}, .scale = {-1, 1, 1}}},
};

TEST(Reparent, KeepingTheWorldPositionLeavesTheNodeWhereItIsDrawn) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    auto& root = h.engine().scene().root();
    auto& from = Place(root.CreateChild("From"), c.from);
    auto& to = Place(root.CreateChild("To"), c.to);
    auto& child = Place(from.CreateChild("Child"), c.child);
    auto before = Landmarks(child);

    child.SetParent(to, -1, true);

    EXPECT_EQ(child.parent(), &to);
    ExpectSamePlaces(Landmarks(child), before);
    // A later layout pass keeps it there: the new local values are its own.
    h.RunFrames(1);
    ExpectSamePlaces(Landmarks(child), before);
  }
}

TEST(Reparent, ByDefaultTheLocalValuesStayAndTheNodeMovesWithItsParent) {
  Harness h;
  auto& root = h.engine().scene().root();
  auto& from = Place(root.CreateChild("From"), {.position = {-100, 0, 0}});
  auto& to = Place(root.CreateChild("To"), {.position = {100, 0, 0}, .scale = {2, 2, 1}, .rotation = 90});
  auto& child = Place(from.CreateChild("Child"), {.position = {10, 0, 0}});
  child.SetParent(to);
  EXPECT_EQ(child.localPosition, (engine::Vec3{10, 0, 0}));
  EXPECT_EQ(child.localScale, (engine::Vec3{1, 1, 1}));
  // 10 units along the new parent's x axis, turned up and doubled: 20 units above its pivot.
  auto pivot = Landmarks(child)[0];
  auto parentPivot = Landmarks(to)[0];
  EXPECT_NEAR(pivot.x, parentPivot.x, 0.01f);
  EXPECT_NEAR(pivot.y, parentPivot.y + 20, 0.01f);
}

TEST(Reparent, TheNodeTakesTheAskedSiblingIndex) {
  Harness h;
  auto& root = h.engine().scene().root();
  auto& from = root.CreateChild("From");
  auto& to = root.CreateChild("To");
  for (const char* name : {"A", "B", "C"}) to.CreateChild(name);
  auto& moved = from.CreateChild("Moved");
  auto& last = from.CreateChild("Last");

  moved.SetParent(to, 1, true);
  std::vector<std::string> names;
  for (auto& child : to.children()) names.push_back(child->name());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "Moved", "B", "C"}));
  EXPECT_EQ(moved.SiblingIndex(), 1);
  EXPECT_EQ(from.childCount(), 1u);

  last.SetParent(to, -1, true);
  EXPECT_EQ(last.SiblingIndex(), 4);
  // A node never moves below itself or its own subtree.
  to.SetParent(moved, -1, true);
  EXPECT_EQ(to.parent(), &root);
}

}  // namespace
