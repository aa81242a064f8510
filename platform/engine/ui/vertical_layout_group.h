#pragma once
// Stacks the active children top to bottom.

#include "platform/engine/ui/layout_group.h"

namespace engine {

class VerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  // Every child takes the inner width; otherwise children keep their widths
  // and are placed by the alignment.
  bool childForceExpandWidth = true;
  // When the column is shorter than the inner height, the free height is
  // shared out equally and added to the children's heights; otherwise the
  // column is placed by the alignment.
  bool childForceExpandHeight = false;

 protected:
  void Arrange() override;
};

}  // namespace engine
