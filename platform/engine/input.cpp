#include "platform/engine/input.h"

#include "platform/engine/barrier.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/camera.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/scroll_view.h"

#include <cmath>
#include <map>
#include <mutex>
#include <variant>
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
  friend bool operator==(const Weak& a, const Weak& b) { return a.get() == b.get(); }

 private:
  T* object_ = nullptr;
  Lifetime alive_;
};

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

struct Press {
  Vec2 pressPos;
  Vec2 lastPos;
  PressTarget target;
  Weak<DragHandler> drag;
  bool dragging = false;
};

enum class Kind { Down, Move, Up, Text, Composition, Backspace, Enter };
struct QueuedEvent {
  Kind kind;
  Vec2 pos;
  int pointerId = 0;
  std::string text;
};

struct State {
  std::mutex queueMutex;
  std::vector<QueuedEvent> queue;
  // Main thread only from here on.
  std::map<int, Press> presses;
  Weak<TextInputTarget> focus;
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

bool Contains(const Node& node, Vec2 canvasPos) {
  return node.localRect().Contains(node.worldTransform().Inverse().Apply(canvasPos));
}

bool CatchesPointer(const Node& node) {
  for (auto& c : node.components())
    if (auto* graphic = dynamic_cast<const Graphic*>(c.get()); graphic && graphic->enabled() && graphic->raycastTarget)
      return true;
  return false;
}

// True when `node` has an enabled mask or is the viewport of a scroll view on
// it or on its parent (which adds its mask when it starts).
bool ClipsChildren(const Node& node) {
  if (auto* mask = node.GetComponent<RectMask>(); mask && mask->enabled()) return true;
  auto isViewportOf = [&node](const Node* owner) {
    if (!owner) return false;
    auto* view = owner->GetComponent<ScrollView>();
    return view && view->enabled() && &view->Viewport() == &node;
  };
  return isViewportOf(&node) || isViewportOf(node.parent());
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
Node* HitBelow(Node& node, Vec2 pos) {
  if (!node.activeSelf() || node.IsDestroyPending()) return nullptr;
  if (auto* camera = node.GetComponent<Camera>(); camera && !camera->enabled()) return nullptr;
  if (ClipsChildren(node) && !Contains(node, pos)) return nullptr;
  auto& children = node.children();
  for (size_t i = children.size(); i-- > 0;)
    if (Node* hit = HitBelow(*children[i], pos)) return hit;
  if (CatchesPointer(node) && Contains(node, pos) && BlocksRaycasts(node)) return &node;
  return nullptr;
}

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

void ChangeFocus(Weak<TextInputTarget> next) {
  auto& s = state();
  TextInputTarget* previous = s.focus.get();
  s.focus = next;
  if (previous && previous != next.get()) RunGuarded("focus lost", [previous] { previous->OnFocusLost(); });
}

void HandleDown(Vec2 pos, int pointerId) {
  Node* hit = HitTest(pos);
  Press press{pos, pos, FindPressTarget(hit), FindDragHandler(hit)};
  auto& s = state();
  if (TextInputTarget* focused = s.focus.get();
      focused && dynamic_cast<TextInputTarget*>(press.target.handler.get()) != focused)
    ChangeFocus({});
  s.presses[pointerId] = press;
  if (auto* handler = press.target.handler.get()) handler->OnPointerDown(pos);
}

void HandleMove(Vec2 pos, int pointerId) {
  auto it = state().presses.find(pointerId);
  if (it == state().presses.end()) return;  // hovering
  Press& press = it->second;
  press.lastPos = pos;
  DragHandler* drag = press.drag.get();
  if (!drag) return;
  if (!press.dragging) {
    if (Distance(pos, press.pressPos) <= kDragThreshold) return;
    press.dragging = true;
    drag->OnBeginDrag(press.pressPos);
  }
  if (DragHandler* still = press.drag.get()) still->OnDrag(pos);
}

void HandleUp(Vec2 pos, int pointerId) {
  auto it = state().presses.find(pointerId);
  if (it == state().presses.end()) return;
  Press press = it->second;
  state().presses.erase(it);
  if (press.dragging) {
    if (DragHandler* drag = press.drag.get()) {
      if (pos != press.lastPos) drag->OnDrag(pos);
      if (DragHandler* still = press.drag.get()) still->OnEndDrag(pos);
    }
    return;
  }
  if (press.target.empty() || !(FindPressTarget(HitTest(pos)) == press.target)) return;
  if (auto* button = press.target.button.get()) button->Click();
  else if (auto* handler = press.target.handler.get()) handler->OnTap(pos);
}

void Handle(const QueuedEvent& e) {
  TextInputTarget* focused = state().focus.get();
  switch (e.kind) {
    case Kind::Down: HandleDown(e.pos, e.pointerId); break;
    case Kind::Move: HandleMove(e.pos, e.pointerId); break;
    case Kind::Up: HandleUp(e.pos, e.pointerId); break;
    case Kind::Text: if (focused) focused->OnTextInput(e.text); break;
    case Kind::Composition: if (focused) focused->OnTextComposition(e.text); break;
    case Kind::Backspace: if (focused) focused->OnBackspace(); break;
    case Kind::Enter: if (focused) focused->OnEnter(); break;
  }
}

}  // namespace

void PointerDown(Vec2 canvasPos, int pointerId) { Enqueue({Kind::Down, canvasPos, pointerId, {}}); }
void PointerMove(Vec2 canvasPos, int pointerId) { Enqueue({Kind::Move, canvasPos, pointerId, {}}); }
void PointerUp(Vec2 canvasPos, int pointerId) { Enqueue({Kind::Up, canvasPos, pointerId, {}}); }
void TextInput(std::string utf8) { Enqueue({Kind::Text, {}, 0, std::move(utf8)}); }
void TextComposition(std::string utf8) { Enqueue({Kind::Composition, {}, 0, std::move(utf8)}); }
void KeyBackspace() { Enqueue({Kind::Backspace, {}, 0, {}}); }
void KeyEnter() { Enqueue({Kind::Enter, {}, 0, {}}); }

void ProcessQueued() {
  std::vector<QueuedEvent> events;
  {
    std::lock_guard lock(state().queueMutex);
    events.swap(state().queue);
  }
  for (auto& e : events) RunGuarded("input handler", [&e] { Handle(e); });
}

Node* HitTest(Vec2 canvasPos) {
  auto canvases = CanvasesInDrawOrder(Engine::the().scene().root());
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it)
    if (Node* hit = HitBelow((*it)->node(), canvasPos)) return hit;
  return nullptr;
}

void SetFocus(TextInputTarget* target) {
  auto* component = dynamic_cast<Component*>(target);
  ChangeFocus(component ? WeakComponent(target, *component) : Weak<TextInputTarget>{});
}

TextInputTarget* Focus() { return state().focus.get(); }

bool TextInputActive() { return Focus() != nullptr; }

void Reset() {
  auto& s = state();
  {
    std::lock_guard lock(s.queueMutex);
    s.queue.clear();
  }
  s.presses.clear();
  s.focus = {};
}

}  // namespace engine::input
