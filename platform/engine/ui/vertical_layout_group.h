#pragma once
// Stacks the active children top to bottom.

#include "platform/engine/ui/layout_group.h"

#include <unordered_map>

namespace engine {

class VerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  // Every child takes the inner width; otherwise children keep their widths
  // and are placed by the alignment.
  bool childForceExpandWidth = true;
  // When the column is shorter than the inner height, the free height is
  // shared out equally and added to the children's own heights; otherwise the
  // column is placed by the alignment. The shares follow the group's height:
  // a group that gets smaller shrinks its children back towards their own
  // heights.
  bool childForceExpandHeight = false;

 protected:
  void Arrange() override;

 private:
  // A child the group gave more than its own height.
  struct Expanded {
    Lifetime alive;
    float ownHeight;
    float placedHeight;
  };
  // The child's height without the share the group last added to it; a height
  // that someone changed since is the child's own. Inactive children keep
  // their entry, so that they come back at their own height.
  float OwnHeight(const Node& child, float currentHeight) const;

  std::unordered_map<const Node*, Expanded> expanded_;
};

}  // namespace engine
