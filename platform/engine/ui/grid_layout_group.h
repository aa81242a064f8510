#pragma once
// Places the active children in a grid of equal cells, row by row from the
// upper left.

#include "platform/engine/ui/layout_group.h"

namespace engine {

class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  Vec2 cellSize{100, 100};
  Vec2 spacing;
  // Flexible: as many columns as fit the inner width.
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  int ColumnCount(int childCount) const;

 protected:
  void Arrange() override;
};

}  // namespace engine
