/*
 * Keeps a number within a range and converts between it, a fraction of the range and a pointer
 * position. Pointer presses and drags go through the fraction into SetValue, which raises the
 * change event; Layout reads the fraction back to place the fill and the handle.
 */
#include "platform/engine/ui/slider.h"

#include "platform/engine/registry.h"
#include "platform/engine/ui/graphics.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Slider::Clamp(float value) const {
  // Sorted because the range may be reversed, and std::clamp requires low not to exceed high.
  float low = std::min(minValue, maxValue), high = std::max(minValue, maxValue);
  value = std::clamp(value, low, high);
  return wholeNumbers ? std::round(value) : value;
}

float Slider::value() const { return Clamp(value_); }

void Slider::SetValue(float value) {
  float next = Clamp(value);
  // Compared with the limited value, since the stored one may lie outside the range.
  if (next == this->value()) return;
  value_ = next;
  onValueChanged(next);
}

// Stored as given and limited when read, so a value of 5 loaded before maxValue becomes 10 is not
// cut down to 1.
void Slider::SetValueWithoutNotify(float value) { value_ = value; }

float Slider::normalizedValue() const {
  if (maxValue == minValue) return 0;
  // Also holds for a reversed range: from 10 to 0, a value of 7.5 gives -2.5 / -10 = 0.25.
  return std::clamp((value() - minValue) / (maxValue - minValue), 0.f, 1.f);
}

void Slider::SetNormalizedValue(float fraction) { SetValue(minValue + std::clamp(fraction, 0.f, 1.f) * (maxValue - minValue)); }

bool Slider::IsInteractable() const { return interactable && IsActiveAndEnabled() && EffectiveInteractable(node()); }

void Slider::SetFromPointer(Vec2 canvasPos) {
  node().RefreshLayout();
  Vec2 local = node().worldTransform().Inverse().Apply(canvasPos);
  const Rect& r = node().localRect();
  if (r.width > 0) SetNormalizedValue((local.x - r.x) / r.width);
}

void Slider::OnPointerDown(Vec2 canvasPos) {
  if (!IsInteractable()) return;
  SetFromPointer(canvasPos);
  onPointerDown();
}

void Slider::OnTap(Vec2) {
  if (IsInteractable()) onClick();
}

// Decided once, at the start: a drag begun while the slider was disabled stays ignored until the
// next one.
void Slider::OnBeginDrag(Vec2) { dragging_ = IsInteractable(); }

void Slider::OnDrag(Vec2 canvasPos) {
  if (!dragging_) return;
  SetFromPointer(canvasPos);
  onDrag();
}

void Slider::OnEndDrag(Vec2) {
  if (!dragging_) return;
  dragging_ = false;
  onEndDrag();
}

void Slider::Layout() {
  float fraction = normalizedValue();
  if (fillRect) {
    fillRect->rect.anchorMin = {0, 0};
    fillRect->rect.anchorMax = {fraction, 1};
  }
  // Both anchors on one point keep the handle's own size; only its place follows the value.
  if (handleRect) handleRect->rect.anchorMin = handleRect->rect.anchorMax = {fraction, 0.5f};
}

ENGINE_REGISTER_COMPONENT(Slider, "Slider",
                          .Field("minValue", &Slider::minValue)
                              .Field("maxValue", &Slider::maxValue)
                              .Field("wholeNumbers", &Slider::wholeNumbers)
                              .Field("interactable", &Slider::interactable)
                              .Field("fillRect", &Slider::fillRect)
                              .Field("handleRect", &Slider::handleRect)
                              .Custom("value", [](Slider& s, const YAML::Node& v, FieldContext&) {
                                s.SetValueWithoutNotify(v.as<float>());
                              }));

}  // namespace engine
