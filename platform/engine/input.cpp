/*
 * Turns input queued from other threads into calls on scene components. Each public entry point
 * only appends an event; ProcessQueued takes the whole queue, drops a focus that can no longer
 * stay, handles the events in order and then refreshes the hover state. Presses are tracked by
 * pointer id from down to up, with their targets chosen at the down. Focus, presses and hover
 * refer to components through pointers that turn null when the component dies, so handlers may
 * destroy parts of the scene between events.
 */
#include "platform/engine/input.h"

#include "platform/engine/barrier.h"
#include "platform/engine/engine.h"
#include "platform/engine/keys.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/camera.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/scroll_view.h"

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace engine::input {
namespace {

// A pointer to a scene object that reads as null once the object is gone.
template <typename T>
class Weak {
 public:
  Weak() = default;
  Weak(T* object, Lifetime alive) : object_(object), alive_(std::move(alive)) {}
  T* get() const { return object_ && !alive_.expired() ? object_ : nullptr; }
  // Two pointers whose objects are both gone compare equal, as both read as null. Code that takes
  // equality for a match must first check that there is a target.
  friend bool operator==(const Weak& a, const Weak& b) { return a.get() == b.get(); }

 private:
  T* object_ = nullptr;
  Lifetime alive_;
};

// The handler interfaces carry no lifetime of their own, so the component that implements the
// interface supplies it.
template <typename T>
Weak<T> WeakComponent(T* object, const Component& component) {
  return {object, component.lifetime()};
}

// What a press acts on when it ends as a tap: a button or a pointer handler.
struct PressTarget {
  Weak<Button> button;
  Weak<PointerHandler> handler;
  bool empty() const { return !button.get() && !handler.get(); }
  friend bool operator==(const PressTarget& a, const PressTarget& b) {
    return a.button == b.button && a.handler == b.handler;
  }
};

// The targets are fixed when the pointer goes down; later movement only compares against them.
// Once dragging is set, it stays set until the pointer goes up.
struct Press {
  Vec2 pressPos;
  Vec2 lastPos;
  PressTarget target;
  Weak<DragHandler> drag;
  bool dragging = false;
};

enum class Kind { Down, Move, Up, Text, Composition, Key, Wheel, Hover, Leave };
struct QueuedEvent {
  Kind kind;
  Vec2 pos;
  int pointerId = 0;
  std::string text;
  KeyEvent key;
  Vec2 steps;
};

// The mutex guards the queue alone, so the other fields must not be touched by the threads that
// queue events.
struct State {
  std::mutex queueMutex;
  std::vector<QueuedEvent> queue;
  // Main thread only from here on.
  std::map<int, Press> presses;
  Weak<TextInputTarget> focus;
  std::optional<Vec2> mouse;  // where the mouse hovers, while it is in the window
  Weak<Button> hovered;
  bool overTappable = false;
};

State& state() {
  static State* s = new State;  // lives for the process, like the engine
  return *s;
}

void Enqueue(QueuedEvent event) {
  std::lock_guard lock(state().queueMutex);
  state().queue.push_back(std::move(event));
}

bool UsableComponent(const Component& c) { return c.IsActiveAndEnabled() && !c.node().IsDestroyPending(); }

template <typename Interface>
Weak<Interface> FindOnNode(const Node& node) {
  for (auto& c : node.components())
    if (auto* found = dynamic_cast<Interface*>(c.get()); found && UsableComponent(*c))
      return WeakComponent(found, *c);
  return {};
}

// Walks from the hit node to the root. On one node a usable button wins over a pointer handler,
// and a disabled button is passed over. A button that is enabled but not interactable still ends
// the search, so the press does not fall through to something above it.
PressTarget FindPressTarget(Node* hit) {
  for (Node* n = hit; n; n = n->parent()) {
    PressTarget target;
    if (auto* button = n->GetComponent<Button>(); button && UsableComponent(*button))
      target.button = WeakComponent(button, *button);
    else
      target.handler = FindOnNode<PointerHandler>(*n);
    if (!target.empty()) return target;
  }
  return {};
}

Weak<DragHandler> FindDragHandler(Node* hit) {
  for (Node* n = hit; n; n = n->parent())
    if (auto handler = FindOnNode<DragHandler>(*n); handler.get()) return handler;
  return {};
}

// The point is taken back through the node's world transform, so the test against the local
// rectangle also holds for moved or scaled nodes.
bool Contains(const Node& node, Vec2 canvasPos) {
  return node.localRect().Contains(node.worldTransform().Inverse().Apply(canvasPos));
}

bool CatchesPointer(const Node& node) {
  for (auto& c : node.components())
    if (auto* graphic = dynamic_cast<const Graphic*>(c.get()); graphic && graphic->enabled() && graphic->raycastTarget)
      return true;
  return false;
}

const RectMask* EnabledMask(const Node& node) {
  auto* mask = node.GetComponent<RectMask>();
  return mask && mask->enabled() ? mask : nullptr;
}

// The viewport of an enabled scroll view on `node`, or null.
const Node* ViewportOn(const Node& node) {
  auto* view = node.GetComponent<ScrollView>();
  return view && view->enabled() ? &view->Viewport() : nullptr;
}

// Whether `pos` lies where the children of `node` can be hit: inside its
// mask, or inside it when it is the viewport of a scroll view on it or on its
// parent (which adds its mask only when it starts); anywhere otherwise.
bool ChildrenReachable(const Node& node, const Node* viewport, const Node* parentsViewport, Vec2 pos) {
  if (const RectMask* mask = EnabledMask(node))
    return mask->LocalClip().Contains(node.worldTransform().Inverse().Apply(pos));
  return (viewport != &node && parentsViewport != &node) || Contains(node, pos);
}

// False when a canvas group on `node` or above it lets touches through.
bool BlocksRaycasts(const Node& node) {
  for (const Node* n = &node; n; n = n->parent()) {
    if (auto* group = n->GetComponent<CanvasGroup>(); group && group->enabled()) {
      if (!group->blocksRaycasts) return false;
      if (group->ignoreParentGroups) break;
    }
  }
  return true;
}

// Reverse draw order within a canvas: later siblings and their subtrees are
// drawn over earlier ones, and children over their parent.
Node* HitBelow(Node& node, Vec2 pos, const Node* parentsViewport = nullptr) {
  if (!node.activeSelf() || node.IsDestroyPending()) return nullptr;
  bool inside = Contains(node, pos);
  auto& children = node.children();
  // A node that does not hold the point is still searched when it has children, since they may
  // reach beyond its rectangle.
  if (!inside && children.empty()) return nullptr;  // the quick way out for most leaves
  if (auto* camera = node.GetComponent<Camera>(); camera && !camera->enabled()) return nullptr;
  if (!children.empty()) {
    const Node* viewport = ViewportOn(node);
    // The viewport found on this node is handed down one level, so that the child which is the
    // viewport can recognise itself and clip its own children.
    if (ChildrenReachable(node, viewport, parentsViewport, pos))
      for (size_t i = children.size(); i-- > 0;)
        if (Node* hit = HitBelow(*children[i], pos, viewport)) return hit;
  }
  if (inside && CatchesPointer(node) && BlocksRaycasts(node)) return &node;
  return nullptr;
}

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The new focus is stored before either target is told, so Focus() already gives the new target
// inside OnFocusLost. Setting the target that already has the focus calls nothing.
void ChangeFocus(Weak<TextInputTarget> next) {
  auto& s = state();
  TextInputTarget* previous = s.focus.get();
  TextInputTarget* target = next.get();
  s.focus = next;
  if (previous == target) return;
  if (previous) RunGuarded("focus lost", [previous] { previous->OnFocusLost(); });
  if (target) RunGuarded("focus gained", [target] { target->OnFocusGained(); });
}

void DropFocusThatCannotStay() {
  if (TextInputTarget* focused = state().focus.get(); focused && !CanTakeFocus(*focused)) ChangeFocus({});
}

// Shows the button of a press pressed while the pointer is over it.
void ShowHeld(const Press& press, Vec2 pos) {
  // Comparing whole targets means the button also shows as released when something else has come
  // to lie over it, even if the pointer stays within its rectangle.
  if (Button* button = press.target.button.get()) button->SetHeld(FindPressTarget(HitTest(pos)) == press.target);
}

void LetGo(const Press& press) {
  if (Button* button = press.target.button.get()) button->SetHeld(false);
}

void HandleDown(Vec2 pos, int pointerId) {
  Node* hit = HitTest(pos);
  // Both targets come from the same hit, but each has its own walk upward: a button inside a
  // scroll view gives a press on the button and a drag for the view.
  Press press{pos, pos, FindPressTarget(hit), FindDragHandler(hit)};
  auto& s = state();
  // One component may be both pointer handler and text target, so the cast goes across from one
  // interface to the other. Only a press on the focused component itself keeps the focus.
  if (TextInputTarget* focused = s.focus.get();
      focused && dynamic_cast<TextInputTarget*>(press.target.handler.get()) != focused)
    ChangeFocus({});
  s.presses[pointerId] = press;
  if (Button* button = press.target.button.get()) button->SetHeld(true);
  if (auto* handler = press.target.handler.get()) handler->OnPointerDown(pos);
}

void HandleMove(Vec2 pos, int pointerId) {
  auto it = state().presses.find(pointerId);
  if (it == state().presses.end()) return;  // hovering
  Press& press = it->second;
  press.lastPos = pos;
  DragHandler* drag = press.drag.get();
  // The distance must exceed the threshold of 10: moving from (0, 0) to (6, 8) is exactly 10 and
  // stays a press, while (6, 9) is about 10.8 and starts the drag.
  if (drag && !press.dragging && Distance(pos, press.pressPos) > kDragThreshold) {
    press.dragging = true;
    LetGo(press);  // a drag is no press of the button any more
    drag->OnBeginDrag(press.pressPos);
  }
  if (!press.dragging) {
    ShowHeld(press, pos);
    return;
  }
  // Asked for again because OnBeginDrag may have destroyed the handler.
  if (DragHandler* still = press.drag.get()) still->OnDrag(pos);
}

void HandleUp(Vec2 pos, int pointerId) {
  auto it = state().presses.find(pointerId);
  if (it == state().presses.end()) return;
  // The press is copied and removed before any handler runs, so a handler sees it as over and the
  // copy stays valid whatever happens to the map.
  Press press = it->second;
  state().presses.erase(it);
  LetGo(press);
  if (press.dragging) {
    if (DragHandler* drag = press.drag.get()) {
      // A release away from the last known position first moves the drag there, so the handler
      // gets the final movement before the end. That call may destroy the handler, hence the
      // second get().
      if (pos != press.lastPos) drag->OnDrag(pos);
      if (DragHandler* still = press.drag.get()) still->OnEndDrag(pos);
    }
    return;
  }
  // The empty check has to come first: a target destroyed during the press would otherwise equal
  // the empty result of a release over nothing.
  if (press.target.empty() || !(FindPressTarget(HitTest(pos)) == press.target)) return;
  if (auto* button = press.target.button.get()) button->Click();
  else if (auto* handler = press.target.handler.get()) handler->OnTap(pos);
}

void HandleKey(const KeyEvent& key) {
  if (TextInputTarget* focused = state().focus.get(); focused && focused->OnKey(key)) return;
  // The focus is read anew, since OnKey may have changed it even though it did not use the key.
  keys::Dispatch(key, state().focus.get() != nullptr);
}

// Handlers are asked from the hit node upward until one returns true; a null hit asks none.
bool OfferWheel(Node* hit, Vec2 steps) {
  for (Node* n = hit; n; n = n->parent())
    for (auto& c : n->components())
      if (auto* handler = dynamic_cast<WheelHandler*>(c.get()); handler && UsableComponent(*c) && handler->OnWheel(steps))
        return true;
  return false;
}

// A plain wheel turns only up and down: where nothing above the pointer
// scrolls that way, it scrolls what moves sideways.
void HandleWheel(Vec2 pos, Vec2 steps) {
  Node* hit = HitTest(pos);
  // With steps (0, 1) refused by all, the second round offers (1, 0). A turn that already has a
  // sideways part gets no second round.
  if (!OfferWheel(hit, steps) && steps.x == 0) OfferWheel(hit, {steps.y, 0});
}

// The hovered button and the cursor's verdict, for where the mouse is now
// (what lies under it may have moved since it last moved).
void UpdateHover() {
  auto& s = state();
  Button* hovered = nullptr;
  bool tappable = false;
  if (s.mouse) {
    PressTarget target = FindPressTarget(HitTest(*s.mouse));
    if (Button* button = target.button.get()) {
      tappable = button->IsInteractable();
      // While any pointer is pressed no button is highlighted, but the cursor's verdict still
      // follows what lies under the mouse.
      if (tappable && s.presses.empty()) hovered = button;
    } else if (PointerHandler* handler = target.handler.get()) {
      tappable = handler->Tappable();
    }
  }
  s.overTappable = tappable;
  Button* previous = s.hovered.get();
  if (previous == hovered) return;
  if (previous) previous->SetHovered(false);
  if (hovered) hovered->SetHovered(true);
  s.hovered = hovered ? WeakComponent(hovered, *hovered) : Weak<Button>{};
}

void Handle(const QueuedEvent& e) {
  // Read for each event, because an earlier one in the same batch may have moved the focus.
  TextInputTarget* focused = state().focus.get();
  switch (e.kind) {
    case Kind::Down: HandleDown(e.pos, e.pointerId); break;
    case Kind::Move: HandleMove(e.pos, e.pointerId); break;
    case Kind::Up: HandleUp(e.pos, e.pointerId); break;
    case Kind::Text: if (focused) focused->OnTextInput(e.text); break;
    case Kind::Composition: if (focused) focused->OnTextComposition(e.text); break;
    case Kind::Key: HandleKey(e.key); break;
    case Kind::Wheel: HandleWheel(e.pos, e.steps); break;
    // Only the position is noted here; the hit test waits until the batch is done, so many hover
    // events cost one.
    case Kind::Hover: state().mouse = e.pos; break;
    case Kind::Leave: state().mouse.reset(); break;
  }
}

}  // namespace

void PointerDown(Vec2 canvasPos, int pointerId) { Enqueue({Kind::Down, canvasPos, pointerId}); }
void PointerMove(Vec2 canvasPos, int pointerId) { Enqueue({Kind::Move, canvasPos, pointerId}); }
void PointerUp(Vec2 canvasPos, int pointerId) { Enqueue({Kind::Up, canvasPos, pointerId}); }
void TextInput(std::string utf8) { Enqueue({Kind::Text, {}, 0, std::move(utf8)}); }
void TextComposition(std::string utf8) { Enqueue({Kind::Composition, {}, 0, std::move(utf8)}); }
void KeyDown(KeyEvent key) { Enqueue({.kind = Kind::Key, .key = key}); }
void Wheel(Vec2 canvasPos, Vec2 steps) { Enqueue({.kind = Kind::Wheel, .pos = canvasPos, .steps = steps}); }
void MouseHover(Vec2 canvasPos) { Enqueue({Kind::Hover, canvasPos}); }
void MouseLeft() { Enqueue({Kind::Leave}); }

void ProcessQueued() {
  std::vector<QueuedEvent> events;
  {
    // The lock is held just for the swap. Handlers run without it and may queue events themselves,
    // which are then handled by the next call.
    std::lock_guard lock(state().queueMutex);
    events.swap(state().queue);
  }
  // Comes before the events so that queued text does not reach a target that went inactive since
  // the last call.
  RunGuarded("focus check", DropFocusThatCannotStay);
  for (auto& e : events) RunGuarded("input handler", [&e] { Handle(e); });
  // Also needed once the mouse has left: a button still marked as hovered must be told that it no
  // longer is.
  if (state().mouse || state().hovered.get()) RunGuarded("hover", UpdateHover);
}

Node* HitTest(Vec2 canvasPos) {
  auto canvases = CanvasesInDrawOrder(Engine::the().scene().root());
  // The canvases come in draw order, so the last one, drawn on top, is tried first.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it)
    if (Node* hit = HitBelow((*it)->node(), canvasPos)) return hit;
  return nullptr;
}

void SetFocus(TextInputTarget* target) {
  if (target && !CanTakeFocus(*target)) return;
  // A null target casts to a null component and so clears the focus. A target that is no component
  // has already been refused by CanTakeFocus.
  auto* component = dynamic_cast<Component*>(target);
  ChangeFocus(component ? WeakComponent(target, *component) : Weak<TextInputTarget>{});
}

TextInputTarget* Focus() { return state().focus.get(); }

bool TextInputActive() { return Focus() != nullptr; }

bool CanTakeFocus(const TextInputTarget& target) {
  auto* component = dynamic_cast<const Component*>(&target);
  return component && UsableComponent(*component) && target.AcceptsFocus();
}

void DropFocusUnder(const Node& node) {
  auto* focused = dynamic_cast<const Component*>(Focus());
  if (!focused) return;
  for (const Node* n = &focused->node(); n; n = n->parent())
    if (n == &node) {
      ChangeFocus({});
      return;
    }
}

bool PointerOverTappable() { return state().overTappable; }

void Reset() {
  auto& s = state();
  {
    std::lock_guard lock(s.queueMutex);
    s.queue.clear();
  }
  s.presses.clear();
  // Assigned directly and not through ChangeFocus, so no target is told OnFocusLost during a
  // reset; the hovered button is dropped as silently.
  s.focus = {};
  s.mouse.reset();
  s.hovered = {};
  s.overTappable = false;
  keys::Reset();
}

}  // namespace engine::input
