// The virtualised list view: cells only for rows in view, recycling, reload,
// jumps and snapping after a drag.
#include "platform/engine/ui/list_view.h"
#include "tests/ui/ui_fixture.h"

#include <algorithm>
#include <set>
#include <string>

namespace tessera::testing {
namespace {

using engine::ListCellView;
using engine::ListView;
using engine::Node;
using engine::Vec2;

// Rows of one size; cells built in code and counted.
class Rows : public engine::ListViewDataSource {
 public:
  Rows(int count, float size) : count(count), size(size) {}
  int GetNumberOfCells(ListView&) override { return count; }
  float GetCellViewSize(ListView&, int) override { return size; }
  ListCellView* GetCellView(ListView& list, int) override {
    if (auto* cell = list.DequeueCell("row")) return cell;
    ++created;
    Node& node = list.container().CreateChild("Row");
    node.AddComponent<engine::Image>();
    auto& cell = node.AddComponent<ListCellView>();
    cell.reuseIdentifier = "row";
    return &cell;
  }
  int count;
  float size;
  int created = 0;
};

// Rows whose cells show a label: the prefix and the row.
class LabelledRows : public Rows {
 public:
  LabelledRows(int count, float size, std::string prefix) : Rows(count, size), prefix(std::move(prefix)) {}
  ListCellView* GetCellView(ListView& list, int dataIndex) override {
    ListCellView* cell = Rows::GetCellView(list, dataIndex);
    auto* text = cell->node().GetComponent<engine::Text>();
    if (!text) text = &cell->node().AddComponent<engine::Text>();
    text->text = prefix + std::to_string(dataIndex);
    return cell;
  }
  std::string prefix;
};

class ListViewTest : public UiTest {
 protected:
  // A list filling a `viewport`-sized node at the canvas centre.
  ListView& MakeList(ListView::Direction direction, Vec2 viewport, engine::ListViewDataSource& rows) {
    Node& node = Place(canvas, "List", {320, 568}, viewport);
    node.AddComponent<engine::Image>();  // catches drags between cells
    auto& scroll = node.AddComponent<engine::ScrollView>();
    scroll.content = &node.CreateChild("Content");
    auto& list = node.AddComponent<ListView>();
    list.direction = direction;
    list.SetDataSource(&rows);
    list.ReloadData();
    Frames(1);
    return list;
  }

  // The rows that overlap [position, position + viewport), by arithmetic.
  static std::set<int> RowsInView(float position, float viewport, float size, int count) {
    std::set<int> rows;
    for (int i = int(position / size); i < count && i * size < position + viewport; ++i)
      if ((i + 1) * size > position) rows.insert(i);
    return rows;
  }
  static std::set<int> ShownRows(const ListView& list) {
    std::set<int> rows;
    for (auto* cell : list.ActiveCells()) rows.insert(cell->dataIndex);
    return rows;
  }
};

TEST_F(ListViewTest, HundredThousandRowsHoldOnlyTheVisibleRowsPlusTwoCellsWhileScrolling) {
  Rows rows(100000, 100);
  ListView& list = MakeList(ListView::Direction::Vertical, {640, 1136}, rows);
  const size_t mostInView = 13;  // 1136 / 100 rounded up, plus one cut at each end
  EXPECT_EQ(ShownRows(list), RowsInView(0, 1136, 100, rows.count));

  // Scroll by dragging: a few flicks, each followed by its coasting.
  for (int flick = 0; flick < 4; ++flick) {
    engine::input::PointerDown({320, 200});
    for (int step = 1; step <= 8; ++step) {
      engine::input::PointerMove({320, 200 + step * 100.f});
      Frames(1);
      EXPECT_EQ(ShownRows(list), RowsInView(list.ScrollPosition(), 1136, 100, rows.count));
    }
    engine::input::PointerUp({320, 1000});
    for (int frame = 0; frame < 30; ++frame) {
      Frames(1);
      ASSERT_EQ(ShownRows(list), RowsInView(list.ScrollPosition(), 1136, 100, rows.count))
          << "at " << list.ScrollPosition();
      ASSERT_LE(list.ActiveCells().size() + list.RecycledCellCount(), mostInView + 2);
    }
  }
  EXPECT_GT(list.ScrollPosition(), 4 * 800);  // the drags moved the list

  // Step through the list at speeds that skip rows and land between them.
  list.scrollView().StopMovement();
  for (float position = 0; position < 99000 * 100; position += 123457) {
    list.SetScrollPosition(position);
    Frames(1);
    ASSERT_EQ(ShownRows(list), RowsInView(position, 1136, 100, rows.count)) << "at " << position;
  }
  EXPECT_LE(rows.created, int(mostInView + 2));
  EXPECT_LE(list.container().childCount(), mostInView + 2);
}

TEST_F(ListViewTest, TheWheelMovesAHundredThousandRowsARowANotchWithinTheEnds) {
  Rows rows(100000, 100);
  ListView& list = MakeList(ListView::Direction::Vertical, {640, 1136}, rows);
  const size_t mostInView = 13;
  const Vec2 over{320, 568};
  auto turn = [&](float notches) {
    engine::input::Wheel(over, {0, notches});
    Frames(1);
    return list.ScrollPosition();
  };
  EXPECT_FLOAT_EQ(turn(-3), 0) << "held at the top";
  EXPECT_FLOAT_EQ(turn(1), 100);
  EXPECT_FLOAT_EQ(turn(0.5f), 150) << "a touchpad's half notch";
  for (int notch = 0; notch < 1000; ++notch) {
    turn(1);
    ASSERT_EQ(ShownRows(list), RowsInView(list.ScrollPosition(), 1136, 100, rows.count)) << "at " << list.ScrollPosition();
    ASSERT_LE(list.ActiveCells().size() + list.RecycledCellCount(), mostInView + 2);
  }
  EXPECT_FLOAT_EQ(list.ScrollPosition(), 150 + 1000 * 100);

  list.JumpToDataIndex(99980);
  for (int notch = 0; notch < 30; ++notch) turn(1);
  EXPECT_FLOAT_EQ(list.ScrollPosition(), list.MaxScrollPosition()) << "held at the end";
  Frames(30);
  EXPECT_FLOAT_EQ(list.ScrollPosition(), list.MaxScrollPosition()) << "no spring back from past the end";
  EXPECT_EQ(ShownRows(list), RowsInView(list.MaxScrollPosition(), 1136, 100, rows.count));
  EXPECT_LE(rows.created, int(mostInView + 2));
}

TEST_F(ListViewTest, TheWheelTakesOverFromAMoveUnderWayAndTurnsASidewaysListToo) {
  Rows rows(100, 100);
  ListView& list = MakeList(ListView::Direction::Vertical, {640, 500}, rows);
  list.JumpToDataIndex(50, 0, 0, 0.5f);
  Frames(5);
  float at = list.ScrollPosition();
  ASSERT_GT(at, 0);
  engine::input::Wheel({320, 568}, {0, 1});
  Frames(1);
  EXPECT_FLOAT_EQ(list.ScrollPosition(), at + 100);
  Frames(40);
  EXPECT_FLOAT_EQ(list.ScrollPosition(), at + 100) << "the move was cancelled";

  list.node().DestroyImmediate();
  Rows pages(10, 640);
  ListView& pager = MakeList(ListView::Direction::Horizontal, {640, 900}, pages);
  engine::input::Wheel({320, 568}, {0, 1});  // a plain wheel, down: the next page
  Frames(1);
  EXPECT_FLOAT_EQ(pager.ScrollPosition(), 640);
  engine::input::Wheel({320, 568}, {-0.5f, 0});  // a touchpad, sideways to the left
  Frames(1);
  EXPECT_FLOAT_EQ(pager.ScrollPosition(), 320);
}

TEST_F(ListViewTest, CellsSitAtTheirRowsAndFollowTheContent) {
  Rows rows(50, 200);
  ListView& list = MakeList(ListView::Direction::Vertical, {640, 1000}, rows);
  list.SetScrollPosition(450);
  Frames(1);
  // The list's top edge is at canvas y 1068; row 3 starts 600 below the content top,
  // which is 450 above the list's top.
  auto* cell = list.GetCellViewAtDataIndex(3);
  ASSERT_NE(cell, nullptr);
  engine::Rect r = cell->node().worldRect();
  EXPECT_FLOAT_EQ(r.yMax(), 1068 + 450 - 600);
  EXPECT_FLOAT_EQ(r.height, 200);
  EXPECT_FLOAT_EQ(r.width, 640);
  EXPECT_EQ(list.GetCellViewAtDataIndex(1), nullptr);  // 200..400 lies above the viewport
}

TEST_F(ListViewTest, ReloadShowsTheTopAndJumpsReuseTheCells) {
  Rows rows(1000, 100);
  ListView& list = MakeList(ListView::Direction::Vertical, {640, 500}, rows);
  int createdAtFirst = rows.created;
  list.JumpToDataIndex(600);
  EXPECT_FLOAT_EQ(list.ScrollPosition(), 60000);
  EXPECT_EQ(ShownRows(list), (std::set<int>{600, 601, 602, 603, 604}));
  list.JumpToDataIndex(999);  // kept within the list: the last row ends at the viewport's end
  EXPECT_FLOAT_EQ(list.ScrollPosition(), 100000 - 500);

  rows.count = 3;
  list.ReloadData();
  EXPECT_FLOAT_EQ(list.ScrollPosition(), 0);
  EXPECT_EQ(ShownRows(list), (std::set<int>{0, 1, 2}));
  EXPECT_EQ(rows.created, createdAtFirst);  // every cell came back from recycling
  rows.count = 0;
  list.ReloadData();
  EXPECT_TRUE(list.ActiveCells().empty());
}

TEST_F(ListViewTest, RefreshFillsTheCellsInViewAgainFromTheDataSource) {
  LabelledRows rows(100, 100, "old ");
  ListView& list = MakeList(ListView::Direction::Vertical, {640, 500}, rows);
  list.SetScrollPosition(250);
  Frames(1);
  ASSERT_EQ(ShownRows(list), (std::set<int>{2, 3, 4, 5, 6, 7}));
  int created = rows.created;
  size_t recycled = list.RecycledCellCount();

  rows.prefix = "new ";
  list.RefreshActiveCellViews();
  EXPECT_FLOAT_EQ(list.ScrollPosition(), 250);
  EXPECT_EQ(ShownRows(list), (std::set<int>{2, 3, 4, 5, 6, 7}));
  for (ListCellView* cell : list.ActiveCells())
    EXPECT_EQ(cell->node().GetComponent<engine::Text>()->text, "new " + std::to_string(cell->dataIndex));
  EXPECT_EQ(rows.created, created);  // the same cells, filled again
  EXPECT_EQ(list.RecycledCellCount(), recycled);
}

TEST_F(ListViewTest, CellDestroyedByOthersIsReplaced) {
  Rows rows(20, 100);
  ListView& list = MakeList(ListView::Direction::Vertical, {640, 300}, rows);
  list.GetCellViewAtDataIndex(1)->node().Destroy();
  Frames(1);
  list.SetScrollPosition(1);
  Frames(1);
  EXPECT_EQ(ShownRows(list), (std::set<int>{0, 1, 2, 3}));
}

TEST_F(ListViewTest, ListWithoutDataSourceOrScrollViewStaysEmpty) {
  Node& node = Place(canvas, "List", {320, 568}, {640, 640});
  auto& bare = node.AddComponent<ListView>();  // no scroll view: logs and does nothing
  bare.ReloadData();
  EXPECT_TRUE(harness.log().Contains("needs a scroll view"));
  Rows none(0, 100);
  ListView& list = MakeList(ListView::Direction::Horizontal, {640, 640}, none);
  list.Snap();
  list.JumpToDataIndex(3);
  Frames(2);
  EXPECT_TRUE(list.ActiveCells().empty());
}

// Cells from a template file; a template that does not load leaves its rows empty.
class TemplateRows : public Rows {
 public:
  using Rows::Rows;
  ListCellView* GetCellView(ListView& list, int) override { return list.GetCellView("NoSuch/RowTemplate"); }
};

TEST_F(ListViewTest, RowsWhoseTemplateDoesNotLoadStayEmpty) {
  TemplateRows rows(10, 100);
  ListView& list = MakeList(ListView::Direction::Vertical, {640, 300}, rows);
  list.SetScrollPosition(150);
  Frames(2);
  EXPECT_TRUE(list.ActiveCells().empty());
  EXPECT_FLOAT_EQ(list.ContentLength(), 1000);
}

// A pager: ten pages one viewport wide, snapped after each drag with the
// watch point chosen by the drag's direction, as the gallery's pager does.
struct SnapCase {
  float dragX;  // pointer movement; positive moves towards earlier pages
  int expectedPage;
};

TEST_F(ListViewTest, SnapAfterADragGoesToTheCellUnderTheWatchPoint) {
  const SnapCase cases[] = {{100, 5}, {200, 4}, {-100, 5}, {-200, 6}, {150, 5}, {170, 4}, {600, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE("drag " + std::to_string(c.dragX));
    engine::Engine::the().Reset();
    Node& root = engine::Engine::the().scene().root().CreateChild("Canvas");
    root.AddComponent<engine::Canvas>();
    Stretch(root);
    Rows pages(10, 640);
    Node& node = Place(root, "Pager", {320, 568}, {640, 900});
    node.AddComponent<engine::Image>();
    auto& scroll = node.AddComponent<engine::ScrollView>();
    scroll.content = &node.CreateChild("Content");
    auto& list = node.AddComponent<ListView>();
    list.direction = ListView::Direction::Horizontal;
    list.SetDataSource(&pages);
    list.ReloadData();
    list.JumpToDataIndex(5);
    Frames(1);

    float begin = 0, end = 0;
    int snapped = -1;
    list.scrollView().onBeginDrag += [&] { begin = list.ScrollPosition(); };
    list.scrollView().onEndDrag += [&] {
      end = list.ScrollPosition();
      list.snapWatchOffset = list.ScrollPosition() < begin ? 0.25f : 0.75f;
      list.Snap();
    };
    list.onSnapped += [&](int page) { snapped = page; };
    Drag({320, 568}, {c.dragX, 0}, 8);
    EXPECT_FLOAT_EQ(end, 5 * 640 - c.dragX);  // the content followed the pointer exactly
    Frames(30);
    EXPECT_FLOAT_EQ(list.ScrollPosition(), c.expectedPage * 640.f);
    EXPECT_EQ(snapped, c.expectedPage);
    Frames(10);  // and it stays there
    EXPECT_FLOAT_EQ(list.ScrollPosition(), c.expectedPage * 640.f);
  }
}

TEST_F(ListViewTest, SnappingListSnapsByItselfWhenADragEnds) {
  Rows rows(30, 150);
  ListView& list = MakeList(ListView::Direction::Vertical, {640, 600}, rows);
  list.snapping = true;
  list.snapWatchOffset = 0;
  list.snapTweenTime = 0.1f;
  Drag({320, 300}, {0, 410}, 5);  // the content moves up 410: row 2 (300..450) is under the top edge
  Frames(20);
  EXPECT_FLOAT_EQ(list.ScrollPosition(), 300);
  EXPECT_FLOAT_EQ(list.scrollView().velocity().y, 0);
}

}  // namespace
}  // namespace tessera::testing
