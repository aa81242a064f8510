#pragma once
// A scroll view: dragging moves its content node inside its viewport, with
// inertia after the drag, elastic (or clamped) ends, and a normalized
// position. The content is a child of the viewport; its local position is the
// scroll offset. The viewport clips what is drawn and what takes touches: the
// scroll view gives it a RectMask when it starts. The mouse wheel moves the
// content `wheelStep` a notch (in proportion for a touchpad's fractions),
// stopping at the ends: no spring past them, whatever the movement type.

#include "platform/engine/event.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"

namespace engine {

class ScrollView : public Component, public DragHandler, public WheelHandler {
 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };

  Node* content = nullptr;
  Node* viewport = nullptr;  // null: this scroll view's own node
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;  // seconds the content takes to spring back
  bool inertia = true;
  float decelerationRate = 0.135f;  // share of the velocity kept after one second
  float wheelStep = 64;  // design units a wheel notch moves (a list view sets its row length)

  // Raised once a frame when the content moved, with the normalized position.
  Event<Vec2> onValueChanged;
  Event<> onBeginDrag;
  Event<> onEndDrag;
  // Raised when the wheel moved the content (or held it at an end).
  Event<> onWheel;

  Vec2 velocity() const { return velocity_; }
  void SetVelocity(Vec2 velocity) { velocity_ = velocity; }
  // Stops the inertial movement where the content is.
  void StopMovement() { velocity_ = {}; }
  // The same; the app's code calls it by this name.
  void StomMovement() { StopMovement(); }
  bool IsDragging() const { return dragging_; }

  // 0 = left/bottom edge of the content in view, 1 = right/top edge.
  Vec2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
  void SetNormalizedPosition(Vec2 position);
  float horizontalNormalizedPosition() const;
  float verticalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
  void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

  // The content's local position (x, y), moved only along the enabled axes.
  Vec2 ContentPosition() const;
  void SetContentPosition(Vec2 position);

  Node& Viewport() const { return viewport ? *viewport : node(); }
  Rect ViewportWorldRect() const;
  // The viewport's rectangle and the content's bounds, both in viewport space.
  // Content smaller than the viewport counts as the viewport's size, kept at
  // the content's pivot.
  Rect ViewBounds() const;
  Rect ContentBounds() const;

  void OnBeginDrag(Vec2 pressPos) override;
  void OnDrag(Vec2 canvasPos) override;
  void OnEndDrag(Vec2 canvasPos) override;
  // Takes the steps along its enabled axes; ignored while dragged.
  bool OnWheel(Vec2 steps) override;

 protected:
  void Start() override;
  void Update(float deltaSeconds) override;

 private:
  void SetNormalizedPosition(float value, int axis);
  // How far the content must move to be back within bounds after moving by `delta`.
  Vec2 OffsetToBounds(Vec2 delta) const;
  Vec2 ViewportLocal(Vec2 canvasPos) const;
  void ApplySpringAndInertia(float dt);

  bool dragging_ = false;
  Vec2 pointerStart_;
  Vec2 contentStart_;
  Vec2 velocity_;
  Vec2 previousPosition_;
  Rect previousContentBounds_;
};

}  // namespace engine
