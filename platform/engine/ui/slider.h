#pragma once
// A horizontal slider from minValue (left) to maxValue (right). A press sets
// the value under the pointer and raises onPointerDown; dragging follows the
// pointer (onDrag) until onEndDrag; a press released without a drag raises
// onClick. The optional fill and handle nodes show the value.

#include "platform/engine/event.h"
#include "platform/engine/input.h"
#include "platform/engine/node.h"

namespace engine {

class Slider : public Component, public DragHandler, public PointerHandler {
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  bool interactable = true;
  Node* fillRect = nullptr;    // stretched from the left edge to the value
  Node* handleRect = nullptr;  // placed at the value

  Event<float> onValueChanged;
  Event<> onPointerDown;
  Event<> onDrag;
  Event<> onEndDrag;
  Event<> onClick;

  // Always within the range (rounded with wholeNumbers), also after the range changes.
  float value() const;
  // Raises onValueChanged when the value changes.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  // The value as a fraction 0..1 of the range.
  float normalizedValue() const;
  void SetNormalizedValue(float fraction);
  bool IsInteractable() const;

  void OnPointerDown(Vec2 canvasPos) override;
  void OnTap(Vec2 canvasPos) override;
  void OnBeginDrag(Vec2 pressPos) override;
  void OnDrag(Vec2 canvasPos) override;
  void OnEndDrag(Vec2 canvasPos) override;

 protected:
  void Layout() override;

 private:
  float Clamp(float value) const;
  void SetFromPointer(Vec2 canvasPos);

  float value_ = 0;
  bool dragging_ = false;
};

}  // namespace engine
