#pragma once
// The scene model: nodes in a tree, each owning its components.
//
// A node has a name, ordered children (sibling index = draw order), an active
// flag, a local position/scale/rotation and a rectangle (anchors, pivot, size
// delta) laid out against its parent's rectangle. Components are owned by their
// node and get a creation step (Awake), a start step before their first update
// once active, a per-frame update and a destroy step.

#include "platform/engine/event.h"
#include "platform/engine/math.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Node;
class Scene;
template <typename F>
class Guarded;

// A weak token that expires when its owner is destroyed. Callbacks that may
// outlive a component or node check it before running.
using Lifetime = std::weak_ptr<void>;

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  Node& node() const { return *node_; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsActiveAndEnabled() const;
  bool HasStarted() const { return started_; }

  // The token that expires when this component is destroyed.
  Lifetime lifetime() const { return alive_; }
  bool IsAlive() const { return alive_ != nullptr; }

  // Wraps a callback so that it does nothing once this component is destroyed.
  // Added to an Event, it is removed from the event then.
  template <typename F>
  Guarded<F> Guard(F f) const {
    return Guarded<F>(*this, std::move(f));
  }

  // The registered type name ("Tessera.News.ScreenController"), or the C++ name.
  std::string TypeName() const;

 protected:
  // Creation step: runs once the component's fields (and references) are set.
  virtual void Awake() {}
  // Start step: runs before the first Update, once the component is active.
  virtual void Start() {}
  virtual void Update(float deltaSeconds) {}
  // Layout step: runs top-down after updates; layout groups place children here.
  virtual void Layout() {}
  // Destroy step: runs once before the component goes away.
  virtual void OnDestroy() {}

 private:
  friend class Node;
  friend class Engine;
  friend class Scene;
  template <typename F>
  friend class Guarded;
  // Expires the token and takes the guarded handlers off their events.
  void EndLifetime();

  Node* node_ = nullptr;
  std::shared_ptr<void> alive_ = std::make_shared<int>(0);
  // Guarded handlers on events, removed with this component.
  mutable std::vector<EventHandle> eventHandlers_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
};

// A callback made by Component::Guard.
template <typename F>
class Guarded {
 public:
  Guarded(const Component& owner, F f) : owner_(&owner), token_(owner.lifetime()), f_(std::move(f)) {}

  template <typename... Args>
  void operator()(Args&&... args) {
    if (!token_.expired()) f_(std::forward<Args>(args)...);
  }

  // Called by Event when this callback is added to one.
  void TieTo(EventHandle handle) const {
    if (token_.expired()) {
      handle.Remove();
      return;
    }
    auto& handlers = owner_->eventHandlers_;
    std::erase_if(handlers, [](const EventHandle& h) { return !h.connected(); });
    handlers.push_back(std::move(handle));
  }

 private:
  const Component* owner_;  // only used while the token lives
  Lifetime token_;
  F f_;
};

struct RectTransform {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};
};

class Node {
 public:
  explicit Node(std::string name = "Node");
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // ---- hierarchy
  Node* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  size_t childCount() const { return children_.size(); }
  Node* child(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  Node& CreateChild(std::string name);
  // Takes ownership of `child` and places it at `index` (-1: last).
  Node& AddChild(std::unique_ptr<Node> child, int index = -1);
  // Moves this node under `newParent` at sibling `index` (-1: last); ownership
  // stays inside the tree. By default the local values are kept, so the node
  // moves with its new parent. With `worldPositionStays` the node stays where
  // it is drawn: its local position, scale and rotation are recomputed so that
  // its pivot, scale and rotation in canvas space are what they were (exact
  // unless the new parent's non-uniform scale and a rotation between them
  // would need a shear; the size delta is kept as it is).
  void SetParent(Node& newParent, int index = -1, bool worldPositionStays = false);
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling() { SetSiblingIndex(-1); }
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  // The exact path below this node, "/"-separated child names ("A/B").
  Node* Find(std::string_view path) const;
  // A path whose "/"-separated segments may each match at any depth: the first
  // node named like the segment in hierarchy order (this node first, then depth
  // first, inactive nodes included), then on from there.
  Node* FindAnyDepth(std::string_view path);
  // "Canvas/Home/Menu" from the scene root down to this node.
  std::string Path() const;
  Scene* scene() const;

  // ---- activity
  bool activeSelf() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  bool activeInHierarchy() const;

  // ---- transform and rectangle
  Vec3 localPosition;
  Vec3 localScale{1, 1, 1};
  float rotation = 0;  // degrees about the screen axis, counter-clockwise
  RectTransform rect;

  // Results of the layout step (RefreshLayout computes them on demand).
  // The rectangle in this node's own space, relative to its pivot.
  const Rect& localRect() const { return localRect_; }
  // Local space to canvas coordinates.
  const Affine& worldTransform() const { return world_; }
  // The axis-aligned bounds of the rectangle in canvas coordinates.
  Rect worldRect() const;
  Vec2 worldPosition() const { return {world_.tx, world_.ty}; }
  // Recomputes this node's rectangle and transform from its ancestors now.
  void RefreshLayout();
  // Computes rectangle and transform against an already laid-out parent.
  void ComputeLayoutFromParent();

  // ---- components
  template <typename T, typename... Args>
  T& AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    Attach(std::move(component));
    return ref;
  }
  void AddComponent(std::unique_ptr<Component> component) { Attach(std::move(component)); }

  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Depth first, this node first.
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <typename T>
  T* GetComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_)
      if (auto* t = n->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // ---- lifetime
  // Destroys this node and its subtree at the end of the frame.
  void Destroy();
  // Destroys this node and its subtree now (never from inside its own callbacks).
  void DestroyImmediate();
  bool IsDestroyPending() const { return destroyPending_; }
  Lifetime lifetime() const { return alive_; }

 private:
  friend class Scene;
  friend class Engine;
  void Attach(std::unique_ptr<Component> component);
  std::unique_ptr<Node> DetachFromParent();
  // Sets the local transform so that the world transform becomes `world`.
  void KeepWorldTransform(const Affine& world);
  // Where the parent's rectangle puts this node's pivot before its local position.
  Vec2 AnchorReference() const;
  // Runs the destroy step of every component in this subtree and expires tokens.
  void RunDestroySteps();

  std::string name_;
  Node* parent_ = nullptr;
  Scene* scene_ = nullptr;  // set on the scene's root only
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_ = true;
  bool destroyPending_ = false;
  std::shared_ptr<void> alive_ = std::make_shared<int>(0);
  Rect localRect_{-50, -50, 100, 100};
  Affine world_;
};

}  // namespace engine
