// Vertical and grid layout groups, and alpha through nested canvas groups.
#include "platform/engine/ui/grid_layout_group.h"
#include "platform/engine/ui/vertical_layout_group.h"
#include "tests/ui/ui_fixture.h"

#include <functional>
#include <vector>

namespace tessera::testing {
namespace {

using engine::Node;
using engine::Rect;
using engine::TextAnchor;

// Canvas y grows upwards and a rectangle's x and y are its lower left corner, so the top edge of
// the group is yMax, 268 + 600 = 868, and columns are checked downwards from there.
class LayoutTest : public UiTest {
 protected:
  // A 400 x 600 group at the canvas centre (canvas x 120..520, y 268..868).
  Node& Group() { return Place(canvas, "Group", {320, 568}, {400, 600}); }
  // The pointers refer to nodes owned by the scene and go stale once the scene is reset.
  static std::vector<Node*> AddChildren(Node& parent, const std::vector<engine::Vec2>& sizes) {
    std::vector<Node*> out;
    for (auto size : sizes) {
      auto& child = parent.CreateChild("Child");
      child.rect.sizeDelta = size;
      out.push_back(&child);
    }
    return out;
  }
};

struct ColumnCase {
  const char* name;
  TextAnchor alignment;
  bool expandWidth, expandHeight;
  // In child order, so the first rectangle is the topmost.
  std::vector<Rect> expected;  // canvas rectangles of the three children
};

// The column is 50 + 100 + 150 plus two gaps of 5, which leaves 530 - 310 = 220 spare. Centred,
// 110 of that goes above: the first child's top is 838 - 110 = 728 and its y 678. With heights
// expanded each child gets 220 / 3 = 73.33 more, the column fills the inner area, and the vertical
// alignment no longer matters.
TEST_F(LayoutTest, VerticalGroupStacksChildrenWithPaddingSpacingAndAlignment) {
  // Children 100 x 50, 200 x 100 and 300 x 150; padding l 10 r 20 t 30 b 40; spacing 5.
  // Inner area: x 130..500 (370 wide), y 308..838 (530 high); the column is 310 high.
  const ColumnCase cases[] = {
      {"upper left", TextAnchor::UpperLeft, false, false, {{130, 788, 100, 50}, {130, 683, 200, 100}, {130, 528, 300, 150}}},
      {"middle center", TextAnchor::MiddleCenter, false, false,
       {{265, 678, 100, 50}, {215, 573, 200, 100}, {165, 418, 300, 150}}},
      {"lower right", TextAnchor::LowerRight, false, false,
       {{400, 568, 100, 50}, {300, 463, 200, 100}, {200, 308, 300, 150}}},
      {"widths expanded", TextAnchor::UpperRight, true, false,
       {{130, 788, 370, 50}, {130, 683, 370, 100}, {130, 528, 370, 150}}},
      {"heights expanded: 220 shared out", TextAnchor::LowerLeft, false, true,
       {{130, 714.66667f, 100, 123.33333f}, {130, 536.33333f, 200, 173.33333f}, {130, 308, 300, 223.33333f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This drops the old tree, so each case builds its own canvas and doesn't use the fixture's.
    engine::Engine::the().ResetScene();
    Node& root = engine::Engine::the().scene().root().CreateChild("Canvas");
    root.AddComponent<engine::Canvas>();
    Stretch(root);
    Node& group = Place(root, "Group", {320, 568}, {400, 600});
    auto& layout = group.AddComponent<engine::VerticalLayoutGroup>();
    // Left, right, top, bottom: 400 - 10 - 20 = 370 wide and 600 - 30 - 40 = 530 high remain.
    layout.padding = {10, 20, 30, 40};
    layout.spacing = 5;
    layout.childAlignment = c.alignment;
    layout.childForceExpandWidth = c.expandWidth;
    layout.childForceExpandHeight = c.expandHeight;
    auto children = AddChildren(group, {{100, 50}, {200, 100}, {300, 150}});
    children[1]->rect.pivot = {0, 1};  // pivots do not move the slots
    Layout();
    // Compared with a tolerance because a third of 220 has no exact float value.
    for (size_t i = 0; i < children.size(); ++i) {
      Rect r = children[i]->worldRect();
      EXPECT_NEAR(r.x, c.expected[i].x, 0.01) << i;
      EXPECT_NEAR(r.y, c.expected[i].y, 0.01) << i;
      EXPECT_NEAR(r.width, c.expected[i].width, 0.01) << i;
      EXPECT_NEAR(r.height, c.expected[i].height, 0.01) << i;
    }
  }
}

TEST_F(LayoutTest, VerticalGroupSkipsInactiveChildrenAndRunsOnlyWhileEnabledOrOnRebuild) {
  Node& group = Group();
  auto& layout = group.AddComponent<engine::VerticalLayoutGroup>();
  auto children = AddChildren(group, {{400, 100}, {400, 100}, {400, 100}});
  // An inactive child takes no slot: the second child moves up to the group's top at 868 and the
  // third follows at 768.
  children[0]->SetActive(false);
  Layout();
  EXPECT_FLOAT_EQ(children[1]->worldRect().yMax(), 868);
  EXPECT_FLOAT_EQ(children[2]->worldRect().yMax(), 768);

  layout.SetEnabled(false);
  // Shown again, the first child would push the others down by 100 if the group still ran.
  children[0]->SetActive(true);
  Layout();
  EXPECT_FLOAT_EQ(children[1]->worldRect().yMax(), 868);  // a disabled group leaves them

  layout.Rebuild();  // on demand, without waiting for the frame's layout
  EXPECT_FLOAT_EQ(children[0]->worldRect().yMax(), 868);
  EXPECT_FLOAT_EQ(children[1]->worldRect().yMax(), 768);
  EXPECT_FLOAT_EQ(children[2]->worldRect().yMax(), 668);
}

TEST_F(LayoutTest, VerticalGroupFollowsChildrenThatChangeSize) {
  Node& group = Group();
  group.AddComponent<engine::VerticalLayoutGroup>().childForceExpandWidth = false;
  auto children = AddChildren(group, {{100, 100}, {100, 100}});
  Frames(1);
  // Nobody tells the group about the change; the layout of the next frame has to pick it up.
  children[0]->rect.sizeDelta.y = 250;  // a text that grew
  Frames(1);
  EXPECT_FLOAT_EQ(children[1]->worldRect().yMax(), 868 - 250);
  EXPECT_FLOAT_EQ(children[0]->worldRect().height, 250);
}

// One step in the life of a force-expanded column of two children 50 and
// 100 high, and the heights the children have after it.
struct ExpandStep {
  const char* name;
  // Receives the group, its layout and the first child. The steps build on each other, so their
  // order matters.
  std::function<void(Node& group, engine::VerticalLayoutGroup& layout, Node& first)> change;
  float firstHeight, secondHeight;
};

// The spare height is shared equally on top of each child's own height: 600 - 150 = 450 gives 50 +
// 225 and 100 + 225. At 300 the share is 75. At 100 nothing is spare, and the children keep their
// own heights and aren't squeezed. With the first child set to 150, 350 is spare and the heights
// are 150 + 175 and 100 + 175. These numbers hold only if the layout remembers own heights apart
// from expanded ones.
TEST_F(LayoutTest, ForceExpandedHeightsFollowTheGroupUpAndDown) {
  const ExpandStep steps[] = {
      {"600 high: 450 shared out", [](Node&, auto&, Node&) {}, 275, 325},
      {"shrunk to 300", [](Node& g, auto&, Node&) { g.rect.sizeDelta.y = 300; }, 125, 175},
      {"shrunk below the column", [](Node& g, auto&, Node&) { g.rect.sizeDelta.y = 100; }, 50, 100},
      {"grown to 600 again", [](Node& g, auto&, Node&) { g.rect.sizeDelta.y = 600; }, 275, 325},
      {"first child resized by its owner", [](Node&, auto&, Node& f) { f.rect.sizeDelta.y = 150; }, 325, 275},
      {"expansion switched off", [](Node&, auto& l, Node&) { l.childForceExpandHeight = false; }, 150, 100},
  };
  Node& group = Group();
  auto& layout = group.AddComponent<engine::VerticalLayoutGroup>();
  layout.childForceExpandHeight = true;
  auto children = AddChildren(group, {{100, 50}, {100, 100}});
  // One group lives through all the steps; a reset here would lose the remembered heights that the
  // test is about.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(group, layout, *children[0]);
    Frames(1);
    EXPECT_FLOAT_EQ(children[0]->worldRect().height, step.firstHeight);
    EXPECT_FLOAT_EQ(children[1]->worldRect().height, step.secondHeight);
  }
}

TEST_F(LayoutTest, HiddenChildComesBackAtItsOwnHeight) {
  Node& group = Group();
  group.AddComponent<engine::VerticalLayoutGroup>().childForceExpandHeight = true;
  auto children = AddChildren(group, {{100, 100}, {100, 100}});
  Frames(1);
  // 600 - 200 = 400 spare, so 200 for each child on top of its own 100.
  EXPECT_FLOAT_EQ(children[1]->worldRect().height, 300);
  children[1]->SetActive(false);
  Frames(1);
  EXPECT_FLOAT_EQ(children[0]->worldRect().height, 600);  // alone it takes the whole group
  // The child was expanded to 300 when it was hidden. If that were taken for its own height, only
  // 200 would be spare and the two would come out at 200 and 400.
  children[1]->SetActive(true);
  Frames(1);
  EXPECT_FLOAT_EQ(children[0]->worldRect().height, 300);
  EXPECT_FLOAT_EQ(children[1]->worldRect().height, 300);
}

struct GridCase {
  const char* name;
  engine::GridLayoutGroup::Constraint constraint;
  // Columns or rows, depending on the constraint; the flexible cases leave it at 0.
  int count;
  TextAnchor alignment;
  // A count of 1 also selects the oversized cell in the test below.
  int children;
  // May be shorter than the number of children, but not longer, since it is used to index them.
  std::vector<engine::Vec2> expectedTopLefts;  // canvas positions of the first children
};

// Three columns need 3 * 100 + 2 * 10 = 320 of the 390, four would need 430. A row is 80 + 20
// below the one before, so 863 is followed by 763. Two rows for five children make three columns.
// The centred block is 210 x 180: x is 125 + (390 - 210) / 2 = 215 and the top 863 - (590 - 180) /
// 2 = 658.
TEST_F(LayoutTest, GridPlacesCellsRowByRow) {
  using C = engine::GridLayoutGroup::Constraint;
  // Cells 100 x 80, spacing 10 x 20, padding 5 all round: the inner area is
  // x 125..515 (390 wide: three columns fit), y 273..863.
  const GridCase cases[] = {
      {"flexible", C::Flexible, 0, TextAnchor::UpperLeft, 7, {{125, 863}, {235, 863}, {345, 863}, {125, 763}}},
      {"two columns", C::FixedColumnCount, 2, TextAnchor::UpperLeft, 5, {{125, 863}, {235, 863}, {125, 763}}},
      {"two rows", C::FixedRowCount, 2, TextAnchor::UpperLeft, 5, {{125, 863}, {235, 863}, {345, 863}, {125, 763}}},
      {"centred block", C::FixedColumnCount, 2, TextAnchor::MiddleCenter, 4, {{215, 658}, {325, 658}, {215, 558}}},
      {"one cell larger than the group", C::Flexible, 0, TextAnchor::UpperLeft, 1, {{125, 863}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Engine::the().ResetScene();
    Node& root = engine::Engine::the().scene().root().CreateChild("Canvas");
    root.AddComponent<engine::Canvas>();
    Stretch(root);
    Node& group = Place(root, "Grid", {320, 568}, {400, 600});
    auto& grid = group.AddComponent<engine::GridLayoutGroup>();
    // At 700 x 900 not even one column fits, yet the cell is still placed, at the inner area's
    // upper left corner and at full size.
    grid.cellSize = c.children == 1 ? engine::Vec2{700, 900} : engine::Vec2{100, 80};
    grid.spacing = {10, 20};
    grid.padding = {5, 5, 5, 5};
    grid.constraint = c.constraint;
    grid.constraintCount = c.count;
    grid.childAlignment = c.alignment;
    // Deliberately unlike the cell size, so the width and height checks show that the grid sets
    // both.
    std::vector<engine::Vec2> sizes(size_t(c.children), engine::Vec2{10, 10});
    auto children = AddChildren(group, sizes);
    Layout();
    for (size_t i = 0; i < c.expectedTopLefts.size(); ++i) {
      Rect r = children[i]->worldRect();
      EXPECT_FLOAT_EQ(r.x, c.expectedTopLefts[i].x) << i;
      EXPECT_FLOAT_EQ(r.yMax(), c.expectedTopLefts[i].y) << i;
      EXPECT_FLOAT_EQ(r.width, grid.cellSize.x) << i;
      EXPECT_FLOAT_EQ(r.height, grid.cellSize.y) << i;
    }
  }
}

TEST_F(LayoutTest, LayoutGroupsReadFromASceneFile) {
  Node& root = LoadFixture("layout_groups");
  Layout();
  Node* column = root.FindAnyDepth("Column");
  auto* layout = column->GetComponent<engine::VerticalLayoutGroup>();
  // Asserted, not expected, because the lines below dereference the pointer.
  ASSERT_NE(layout, nullptr);
  EXPECT_FLOAT_EQ(layout->padding.top, 12);
  EXPECT_FLOAT_EQ(layout->spacing, 4);
  EXPECT_EQ(layout->childAlignment, TextAnchor::MiddleCenter);
  auto* grid = root.FindAnyDepth("Grid")->GetComponent<engine::GridLayoutGroup>();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->constraint, engine::GridLayoutGroup::Constraint::FixedColumnCount);
  // Seven children still give three columns, the fixed count read from the file.
  EXPECT_EQ(grid->ColumnCount(7), 3);
  // An enum name that isn't known must fail the parse and not fall back to some default alignment.
  EXPECT_THROW(engine::ParseNodeTree("root: {name: A, components: [{type: VerticalLayoutGroup, fields: "
                                     "{childAlignment: Sideways}}]}",
                                     "(test)"),
               engine::SceneError);
}

struct AlphaCase {
  const char* name;
  float outer, inner;
  bool innerIgnoresParents, outerDisabled;
  float expected;
};

// The alphas of the enabled groups from the leaf upwards are multiplied, 0.5 * 0.5 = 0.25. A group
// that ignores its parents ends the walk, so the outer 0.2 doesn't count, and a disabled group
// counts as 1.
TEST_F(LayoutTest, AlphaMultipliesThroughNestedCanvasGroups) {
  const AlphaCase cases[] = {
      {"both half", 0.5f, 0.5f, false, false, 0.25f},
      {"outer clear", 0.f, 1.f, false, false, 0.f},
      {"inner ignores outer", 0.2f, 0.5f, true, false, 0.5f},
      {"outer disabled", 0.2f, 0.5f, false, true, 0.5f},
      {"opaque", 1.f, 1.f, false, false, 1.f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node& outer = canvas.CreateChild("Outer");
    auto& outerGroup = outer.AddComponent<engine::CanvasGroup>();
    outerGroup.alpha = c.outer;
    outerGroup.SetEnabled(!c.outerDisabled);
    Node& middle = outer.CreateChild("Middle");  // no group of its own
    Node& inner = middle.CreateChild("Inner");
    auto& innerGroup = inner.AddComponent<engine::CanvasGroup>();
    innerGroup.alpha = c.inner;
    innerGroup.ignoreParentGroups = c.innerIgnoresParents;
    Node& leaf = inner.CreateChild("Leaf");
    // No layout or frame has run since the groups were set, so the value has to come from the tree
    // as it stands.
    EXPECT_FLOAT_EQ(engine::EffectiveAlpha(leaf), c.expected);
    EXPECT_FLOAT_EQ(engine::EffectiveAlpha(middle), c.outerDisabled ? 1.f : c.outer);
    // Removed at once, as no frame runs between the cases to carry out a deferred Destroy.
    outer.DestroyImmediate();
  }
}

}  // namespace
}  // namespace tessera::testing
