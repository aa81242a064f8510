#include "platform/engine/ui/layout_group.h"

namespace engine {

void LayoutGroup::Rebuild() {
  node().RefreshLayout();
  Arrange();
  for (Node* child : ActiveChildren()) child->ComputeLayoutFromParent();
}

Rect LayoutGroup::InnerRect() const {
  const Rect& r = node().localRect();
  return {r.x + padding.left, r.y + padding.bottom, r.width - padding.left - padding.right,
          r.height - padding.top - padding.bottom};
}

std::vector<Node*> LayoutGroup::ActiveChildren() const {
  std::vector<Node*> out;
  for (auto& child : node().children())
    if (child->activeSelf() && !child->IsDestroyPending()) out.push_back(child.get());
  return out;
}

Vec2 LayoutGroup::CurrentSize(Node& child) {
  child.ComputeLayoutFromParent();
  return {child.localRect().width, child.localRect().height};
}

void LayoutGroup::PlaceChild(Node& child, const Rect& slot) const {
  const Rect& r = node().localRect();
  child.rect.anchorMin = child.rect.anchorMax = {0, 1};
  child.rect.sizeDelta = {slot.width, slot.height};
  Vec2 pivot = child.rect.pivot;
  child.localPosition.x = slot.x + pivot.x * slot.width - r.x;
  child.localPosition.y = slot.y + pivot.y * slot.height - r.yMax();
}

float LayoutGroup::AlignX() const {
  switch (childAlignment) {
    case TextAnchor::UpperLeft: case TextAnchor::MiddleLeft: case TextAnchor::LowerLeft: return 0;
    case TextAnchor::UpperCenter: case TextAnchor::MiddleCenter: case TextAnchor::LowerCenter: return 0.5f;
    default: return 1;
  }
}

float LayoutGroup::AlignFromTop() const {
  switch (childAlignment) {
    case TextAnchor::UpperLeft: case TextAnchor::UpperCenter: case TextAnchor::UpperRight: return 0;
    case TextAnchor::MiddleLeft: case TextAnchor::MiddleCenter: case TextAnchor::MiddleRight: return 0.5f;
    default: return 1;
  }
}

void ReadPadding(Padding& out, const YAML::Node& value, FieldContext& ctx) {
  if (value.IsSequence() && value.size() == 4) {
    out = {value[0].as<float>(), value[1].as<float>(), value[2].as<float>(), value[3].as<float>()};
    return;
  }
  if (!value.IsMap()) ctx.Fail("expected padding {left, right, top, bottom} or [left, right, top, bottom]");
  for (auto entry : value) {
    auto key = entry.first.as<std::string>();
    float amount = entry.second.as<float>();
    if (key == "left") out.left = amount;
    else if (key == "right") out.right = amount;
    else if (key == "top") out.top = amount;
    else if (key == "bottom") out.bottom = amount;
    else ctx.Fail("unknown padding side \"" + key + "\"");
  }
}

void ReadAlignment(TextAnchor& out, const YAML::Node& value, FieldContext& ctx) {
  auto name = value.as<std::string>();
  if (!TextAnchorFromName(name, out)) ctx.Fail("unknown alignment \"" + name + "\"");
}

}  // namespace engine
