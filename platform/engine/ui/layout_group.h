#pragma once
// The common part of the layout groups: padding, child alignment and a
// rebuild on demand. A group places its active children in the layout step of
// every frame while it is enabled; children are anchored at the group's
// top-left corner and keep their pivots.

#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui/graphics.h"

#include <vector>

namespace engine {

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
 public:
  Padding padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Places the children now, enabled or not, so that their rectangles can be
  // read at once.
  void Rebuild();

 protected:
  void Layout() override { Arrange(); }
  // Places the children within the group's current rectangle.
  virtual void Arrange() = 0;

  // The group's rectangle less the padding, in the group's local space.
  Rect InnerRect() const;
  std::vector<Node*> ActiveChildren() const;
  // The child's size as its current anchors and size give it.
  static Vec2 CurrentSize(Node& child);
  // Gives `child` the rectangle `slot` (in the group's local space).
  void PlaceChild(Node& child, const Rect& slot) const;
  // 0, 0.5 or 1: how far along the free space the alignment puts the children.
  float AlignX() const;
  float AlignFromTop() const;
};

// Scene-file readers shared by the groups: padding as {left, right, top,
// bottom} or [left, right, top, bottom], alignment by name.
void ReadPadding(Padding& out, const YAML::Node& value, FieldContext& ctx);
void ReadAlignment(TextAnchor& out, const YAML::Node& value, FieldContext& ctx);

}  // namespace engine
