#include "platform/engine/ui/vertical_layout_group.h"

namespace engine {

void VerticalLayoutGroup::Arrange() {
  auto children = ActiveChildren();
  if (children.empty()) return;
  Rect area = InnerRect();
  std::vector<Vec2> sizes;
  float column = spacing * float(children.size() - 1);
  for (Node* child : children) {
    Vec2 size = CurrentSize(*child);
    if (childForceExpandWidth) size.x = area.width;
    sizes.push_back(size);
    column += size.y;
  }
  if (childForceExpandHeight && column < area.height) {
    float share = (area.height - column) / float(children.size());
    for (auto& size : sizes) size.y += share;
    column = area.height;
  }
  float top = area.yMax() - (area.height - column) * AlignFromTop();
  for (size_t i = 0; i < children.size(); ++i) {
    Vec2 size = sizes[i];
    float x = area.x + (area.width - size.x) * AlignX();
    PlaceChild(*children[i], {x, top - size.y, size.x, size.y});
    top -= size.y + spacing;
  }
}

ENGINE_REGISTER_COMPONENT(VerticalLayoutGroup, "VerticalLayoutGroup",
                          .Field("spacing", &VerticalLayoutGroup::spacing)
                              .Field("childForceExpandWidth", &VerticalLayoutGroup::childForceExpandWidth)
                              .Field("childForceExpandHeight", &VerticalLayoutGroup::childForceExpandHeight)
                              .Custom("padding", [](VerticalLayoutGroup& g, const YAML::Node& v,
                                                    FieldContext& ctx) { ReadPadding(g.padding, v, ctx); })
                              .Custom("childAlignment", [](VerticalLayoutGroup& g, const YAML::Node& v,
                                                           FieldContext& ctx) { ReadAlignment(g.childAlignment, v, ctx); }));

}  // namespace engine
