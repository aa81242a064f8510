/*
 * Moves a content node inside a viewport by drag, wheel, spring and inertia, and reports the
 * result as a normalized position. The limits come from one place: both rectangles are taken in
 * viewport space and OffsetToBounds tells how far a planned move must be corrected. Drag handlers
 * set the content position directly; Update then derives a velocity from that movement, and once
 * the drag ends it spends the velocity frame by frame. Update also raises the change event, by
 * comparing with the position and bounds of the frame before.
 */
#include "platform/engine/ui/scroll_view.h"

#include "platform/engine/registry.h"
#include "platform/engine/ui/graphics.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr float kStopSpeed = 1;  // design units a second below which movement ends

// Unity-style critically damped spring towards `target`.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  // The floor keeps omega finite when the elasticity is set to zero.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2 / smoothTime;
  float x = omega * dt;
  // A rational approximation of exp(-x). For a non-negative x it stays between 0 and 1, so a long
  // frame lands near the target instead of swinging away from it.
  float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // True when the result lies on the far side of the target from where it started. Snapping there
  // and clearing the velocity keeps the spring from oscillating.
  if ((target - current > 0) == (output > target)) {  // overshot
    output = target;
    velocity = 0;
  }
  return output;
}

// The resistance felt when pulling content past its end.
float RubberDelta(float overStretch, float viewSize) {
  if (viewSize <= 0) return 0;
  // Grows ever more slowly and never reaches viewSize: with a view of 100, a pull of 100 gives (1
  // - 1/1.55) * 100, about 35.5. The sign follows overStretch.
  return (1 - 1 / (std::abs(overStretch) * 0.55f / viewSize + 1)) * viewSize * (overStretch < 0 ? -1.f : 1.f);
}

float& Axis(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float Axis(const Rect& r, int axis, bool max) {
  if (axis == 0) return max ? r.xMax() : r.x;
  return max ? r.yMax() : r.y;
}
float Size(const Rect& r, int axis) { return axis == 0 ? r.width : r.height; }

// `node`'s rectangle mapped into the local space of `space` (axis-aligned bounds).
Rect RectInSpaceOf(const Node& node, const Node& space) {
  // Two opposite corners are enough as long as neither node is rotated against the other; min and
  // abs sort them again when a scale is negative.
  Affine toSpace = space.worldTransform().Inverse() * node.worldTransform();
  const Rect& r = node.localRect();
  Vec2 a = toSpace.Apply({r.x, r.y}), b = toSpace.Apply({r.xMax(), r.yMax()});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

bool IsAncestor(const Node& ancestor, const Node& node) {
  for (const Node* n = node.parent(); n; n = n->parent())
    if (n == &ancestor) return true;
  return false;
}

}  // namespace

Rect ScrollView::ViewBounds() const {
  Node& view = Viewport();
  view.RefreshLayout();
  return view.localRect();
}

Rect ScrollView::ContentBounds() const {
  Rect view = ViewBounds();
  if (!content) return view;
  if (!IsAncestor(Viewport(), *content)) Viewport().RefreshLayout();
  content->RefreshLayout();
  Rect bounds = RectInSpaceOf(*content, Viewport());
  // Content smaller than the view is widened to the view around its pivot.
  Vec2 pivot = content->rect.pivot;
  // For a view 100 wide and content 60 wide with pivot 0.5, the excess is 40 and the left edge
  // moves out by 20. With pivot 0 all of the widening goes to the right. Afterwards the bounds are
  // at least as wide as the view, which the normalized positions rely on.
  if (float excess = view.width - bounds.width; excess > 0) {
    bounds.x -= excess * pivot.x;
    bounds.width = view.width;
  }
  if (float excess = view.height - bounds.height; excess > 0) {
    bounds.y -= excess * pivot.y;
    bounds.height = view.height;
  }
  return bounds;
}

Rect ScrollView::ViewportWorldRect() const {
  Node& view = Viewport();
  view.RefreshLayout();
  return view.worldRect();
}

Vec2 ScrollView::ContentPosition() const {
  if (!content) return {};
  return {content->localPosition.x, content->localPosition.y};
}

void ScrollView::SetContentPosition(Vec2 position) {
  if (!content) return;
  if (horizontal) content->localPosition.x = position.x;
  if (vertical) content->localPosition.y = position.y;
}

Vec2 ScrollView::OffsetToBounds(Vec2 delta) const {
  Vec2 offset;
  if (movementType == MovementType::Unrestricted) return offset;
  Rect view = ViewBounds();
  Rect bounds = ContentBounds();
  const bool enabled[2] = {horizontal, vertical};
  // For a view of 0..100, content at -50..150 and a delta of 80, the low edge would land at 30, so
  // the offset is -30. Moves within the 0.001 tolerance count as in bounds, which keeps rounding
  // noise from waking the spring.
  for (int axis = 0; axis < 2; ++axis) {
    if (!enabled[axis]) continue;
    float shift = Axis(delta, axis);
    float toMin = Axis(view, axis, false) - (Axis(bounds, axis, false) + shift);
    float toMax = Axis(view, axis, true) - (Axis(bounds, axis, true) + shift);
    if (toMin < -0.001f) Axis(offset, axis) = toMin;
    else if (toMax > 0.001f) Axis(offset, axis) = toMax;
  }
  return offset;
}

float ScrollView::horizontalNormalizedPosition() const {
  Rect view = ViewBounds(), bounds = ContentBounds();
  // Nothing is hidden here and the division below would be by about zero, so the result is just 0
  // or 1, depending on which way the content is displaced.
  if (bounds.width <= view.width + 0.001f) return view.x > bounds.x ? 1.f : 0.f;
  // With a view of 0..100 and content 300 wide starting at -50, this is 50 / 200 = 0.25.
  return (view.x - bounds.x) / (bounds.width - view.width);
}

float ScrollView::verticalNormalizedPosition() const {
  Rect view = ViewBounds(), bounds = ContentBounds();
  if (bounds.height <= view.height + 0.001f) return view.y > bounds.y ? 1.f : 0.f;
  return (view.y - bounds.y) / (bounds.height - view.height);
}

void ScrollView::SetNormalizedPosition(Vec2 position) {
  SetNormalizedPosition(position.x, 0);
  SetNormalizedPosition(position.y, 1);
}

void ScrollView::SetNormalizedPosition(float value, int axis) {
  if (!content) return;
  Rect view = ViewBounds(), bounds = ContentBounds();
  float hidden = Size(bounds, axis) - Size(view, axis);
  // The inverse of the normalized getters: 0.25 with 200 hidden puts the low edge 50 below the
  // view's. The content is then shifted by the difference between the wanted and the present edge,
  // so its pivot and anchors need no handling.
  float boundsMin = Axis(view, axis, false) - value * hidden;
  float& coordinate = axis == 0 ? content->localPosition.x : content->localPosition.y;
  float target = coordinate + boundsMin - Axis(bounds, axis, false);
  // A change of 0.01 or less is ignored, and with it the velocity reset, so writing back the
  // position just read does not stop a running scroll.
  if (std::abs(coordinate - target) > 0.01f) {
    coordinate = target;
    Axis(velocity_, axis) = 0;
  }
}

Vec2 ScrollView::ViewportLocal(Vec2 canvasPos) const {
  Node& view = Viewport();
  view.RefreshLayout();
  return view.worldTransform().Inverse().Apply(canvasPos);
}

void ScrollView::OnBeginDrag(Vec2 pressPos) {
  if (!content) return;
  dragging_ = true;
  velocity_ = {};
  pointerStart_ = ViewportLocal(pressPos);
  contentStart_ = ContentPosition();
  // Update measures the drag velocity from this position, so it must start where the content is
  // now.
  previousPosition_ = contentStart_;
  onBeginDrag();
}

void ScrollView::OnDrag(Vec2 canvasPos) {
  if (!dragging_ || !content) return;
  // Measured from the start of the drag rather than from the last event, so the resistance applied
  // below does not build up from one event to the next.
  Vec2 position = contentStart_ + (ViewportLocal(canvasPos) - pointerStart_);
  Vec2 current = ContentPosition();
  Vec2 offset = OffsetToBounds(position - current);
  position = position + offset;
  // The position now sits exactly at the end. The offset points back inside, so subtracting its
  // damped form lets the content out again: 100 past the end of a 100 wide view shows as about
  // 35.5.
  if (movementType == MovementType::Elastic) {
    Rect view = ViewBounds();
    if (offset.x != 0) position.x -= RubberDelta(offset.x, view.width);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, view.height);
  }
  SetContentPosition(position);
}

void ScrollView::OnEndDrag(Vec2 canvasPos) {
  if (!dragging_) return;
  // Cleared before the event so that listeners already see the drag as over. The velocity is kept,
  // and Update carries it on.
  dragging_ = false;
  onEndDrag();
}

bool ScrollView::OnWheel(Vec2 steps) {
  Vec2 along{horizontal ? steps.x : 0, vertical ? steps.y : 0};
  // False reports the wheel steps as not taken, as when they lie along a disabled axis.
  if (!content || along == Vec2{}) return false;
  if (dragging_) return true;  // the finger holding the content wins
  // Otherwise inertia left from an earlier drag would carry the content away from the notch.
  StopMovement();
  // Content moves up to show what lies further down, left to show what lies right.
  Vec2 current = ContentPosition();
  Vec2 position = current + Vec2{-along.x * wheelStep, along.y * wheelStep};
  position = position + OffsetToBounds(position - current);
  SetContentPosition(position);
  onWheel();
  return true;
}

void ScrollView::ApplySpringAndInertia(float dt) {
  Vec2 offset = OffsetToBounds({});
  if (offset == Vec2{} && velocity_ == Vec2{}) return;
  Vec2 position = ContentPosition();
  for (int axis = 0; axis < 2; ++axis) {
    float& speed = Axis(velocity_, axis);
    float& coordinate = Axis(position, axis);
    // Each axis chooses for itself: one can spring back from past its end while the other still
    // glides.
    if (movementType == MovementType::Elastic && Axis(offset, axis) != 0) {
      coordinate = SmoothDamp(coordinate, coordinate + Axis(offset, axis), speed, elasticity, dt);
      if (std::abs(speed) < kStopSpeed) speed = 0;
    } else if (inertia) {
      // The power makes the slowdown independent of the frame rate: at a rate of 0.135, two steps
      // of half a second each keep about 0.367, together 0.135.
      speed *= std::pow(decelerationRate, dt);
      if (std::abs(speed) < kStopSpeed) speed = 0;
      coordinate += speed * dt;
    } else {
      speed = 0;
    }
  }
  if (movementType == MovementType::Clamped) position = position + OffsetToBounds(position - ContentPosition());
  SetContentPosition(position);
}

void ScrollView::Start() {
  if (!Viewport().GetComponent<RectMask>()) Viewport().AddComponent<RectMask>();
}

void ScrollView::Update(float dt) {
  // The velocity below divides by dt, so a frame without elapsed time is skipped.
  if (!content || dt <= 0) return;
  if (!dragging_) ApplySpringAndInertia(dt);
  Vec2 position = ContentPosition();
  if (dragging_ && inertia) {
    Vec2 frameVelocity = (position - previousPosition_) * (1 / dt);
    // Smooths the finger's speed over several frames: a frame of 0.02 s counts for a fifth, one of
    // 0.1 s or longer replaces the old velocity.
    float blend = std::min(1.f, dt * 10);
    velocity_ = velocity_ + (frameVelocity - velocity_) * blend;
  }
  Rect bounds = ContentBounds();
  // Bounds are compared too, so resized content raises the event without having moved. Both values
  // are stored before raising it; if a listener moves the content, the next frame sees that as a
  // change.
  if (position != previousPosition_ || bounds != previousContentBounds_) {
    previousPosition_ = position;
    previousContentBounds_ = bounds;
    onValueChanged(normalizedPosition());
  }
}

namespace {
void ReadMovementType(ScrollView& view, const YAML::Node& value, FieldContext& ctx) {
  auto name = value.as<std::string>();
  if (name == "Unrestricted") view.movementType = ScrollView::MovementType::Unrestricted;
  else if (name == "Elastic") view.movementType = ScrollView::MovementType::Elastic;
  else if (name == "Clamped") view.movementType = ScrollView::MovementType::Clamped;
  else ctx.Fail("unknown movement type \"" + name + "\" (Unrestricted, Elastic or Clamped)");
}
}  // namespace

ENGINE_REGISTER_COMPONENT(ScrollView, "ScrollView",
                          .Field("content", &ScrollView::content)
                              .Field("viewport", &ScrollView::viewport)
                              .Field("horizontal", &ScrollView::horizontal)
                              .Field("vertical", &ScrollView::vertical)
                              .Field("elasticity", &ScrollView::elasticity)
                              .Field("inertia", &ScrollView::inertia)
                              .Field("decelerationRate", &ScrollView::decelerationRate)
                              .Field("wheelStep", &ScrollView::wheelStep)
                              .Custom("movementType", ReadMovementType));

}  // namespace engine
