/*
 * Computes a grid's shape from its child count and inner rectangle, then gives each active child
 * one equal cell. Arrange asks ColumnCount for the columns, derives the rows, aligns the whole
 * block in the inner rectangle and fills it row by row from the top. The registration at the end
 * lets scene files set these inputs.
 */
#include "platform/engine/ui/grid_layout_group.h"

#include <algorithm>
#include <cmath>

namespace engine {

int GridLayoutGroup::ColumnCount(int childCount) const {
  // At least 1, because the fixed row case divides by it.
  int count = std::max(1, constraintCount);
  switch (constraint) {
    case Constraint::FixedColumnCount: return count;
    // Rounds up so the rows suffice: 7 children in 3 rows need (7 + 2) / 3 = 3 columns.
    case Constraint::FixedRowCount: return std::max(1, (childCount + count - 1) / count);
    case Constraint::Flexible: break;
  }
  float step = cellSize.x + spacing.x;
  // Without a positive step the division below has no meaning, so all children share one row.
  if (step <= 0) return std::max(1, childCount);
  // n cells have only n - 1 gaps, so one spacing is added first: width 320, cells 100 and spacing
  // 10 give 330 / 110 = 3. The 0.001 keeps a rounding error from losing a column that just fits.
  return std::max(1, int(std::floor((InnerRect().width + spacing.x) / step + 0.001f)));
}

void GridLayoutGroup::Arrange() {
  auto children = ActiveChildren();
  if (children.empty()) return;
  int count = int(children.size());
  // Columns that would stay empty are dropped, so alignment counts only used width.
  int columns = std::min(ColumnCount(count), count);
  int rows = (count + columns - 1) / columns;
  Rect area = InnerRect();
  float blockWidth = columns * cellSize.x + (columns - 1) * spacing.x;
  float blockHeight = rows * cellSize.y + (rows - 1) * spacing.y;
  float left = area.x + (area.width - blockWidth) * AlignX();
  float top = area.yMax() - (area.height - blockHeight) * AlignFromTop();
  for (int i = 0; i < count; ++i) {
    int column = i % columns, row = i / columns;
    float x = left + column * (cellSize.x + spacing.x);
    // y grows upwards and a rectangle starts at its lower edge, hence the extra cell height: top
    // 300, cell 100, spacing 10 put row 1 at 90.
    float y = top - row * (cellSize.y + spacing.y) - cellSize.y;
    PlaceChild(*children[i], {x, y, cellSize.x, cellSize.y});
  }
}

namespace {
void ReadConstraint(GridLayoutGroup& g, const YAML::Node& value, FieldContext& ctx) {
  auto name = value.as<std::string>();
  if (name == "Flexible") g.constraint = GridLayoutGroup::Constraint::Flexible;
  else if (name == "FixedColumnCount") g.constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  else if (name == "FixedRowCount") g.constraint = GridLayoutGroup::Constraint::FixedRowCount;
  else ctx.Fail("unknown grid constraint \"" + name + "\" (Flexible, FixedColumnCount or FixedRowCount)");
}
}  // namespace

ENGINE_REGISTER_COMPONENT(GridLayoutGroup, "GridLayoutGroup",
                          .Field("cellSize", &GridLayoutGroup::cellSize)
                              .Field("spacing", &GridLayoutGroup::spacing)
                              .Field("constraintCount", &GridLayoutGroup::constraintCount)
                              .Custom("constraint", ReadConstraint)
                              .Custom("padding", [](GridLayoutGroup& g, const YAML::Node& v,
                                                    FieldContext& ctx) { ReadPadding(g.padding, v, ctx); })
                              .Custom("childAlignment", [](GridLayoutGroup& g, const YAML::Node& v,
                                                           FieldContext& ctx) { ReadAlignment(g.childAlignment, v, ctx); }));

}  // namespace engine
