/*
 * Measures the active children, stretches them when asked and places them downwards from the top
 * of the inner rectangle, with y pointing up. Arrange notes in expanded_ the height each stretched
 * child had before its share, and the next pass reads it back through OwnHeight, so shares do not
 * pile up from one pass to the next.
 */
#include "platform/engine/ui/vertical_layout_group.h"

namespace engine {

float VerticalLayoutGroup::OwnHeight(const Node& child, float currentHeight) const {
  auto it = expanded_.find(&child);
  if (it == expanded_.end() || it->second.placedHeight != currentHeight) return currentHeight;
  return it->second.ownHeight;
}

void VerticalLayoutGroup::Arrange() {
  // Keys are raw pointers, so entries of dead nodes go before any lookup; a new node at a reused
  // address would otherwise inherit a stale height.
  std::erase_if(expanded_, [](const auto& entry) { return entry.second.alive.expired(); });
  auto children = ActiveChildren();
  if (children.empty()) return;
  Rect area = InnerRect();
  std::vector<Vec2> sizes;
  float column = spacing * float(children.size() - 1);
  for (Node* child : children) {
    Vec2 size = CurrentSize(*child);
    size.y = OwnHeight(*child, size.y);
    if (childForceExpandWidth) size.x = area.width;
    sizes.push_back(size);
    column += size.y;
  }
  float share = 0;
  if (childForceExpandHeight && column < area.height) {
    // Heights 20 and 30 with spacing 10 in an area of 100 make a column of 60: each child gains
    // 20, and the column then fills the area, leaving no offset for the alignment.
    share = (area.height - column) / float(children.size());
    column = area.height;
  }
  float top = area.yMax() - (area.height - column) * AlignFromTop();
  for (size_t i = 0; i < children.size(); ++i) {
    Vec2 size{sizes[i].x, sizes[i].y + share};
    float x = area.x + (area.width - size.x) * AlignX();
    PlaceChild(*children[i], {x, top - size.y, size.x, size.y});
    top -= size.y + spacing;
    if (share > 0) expanded_[children[i]] = {children[i]->lifetime(), sizes[i].y, size.y};
    else expanded_.erase(children[i]);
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
