/*
 * Builds and rearranges a tree of nodes and derives rectangles and transforms from parent to
 * child. Ownership runs down through the child and component lists, parent pointers lead back up,
 * and the scene is found by climbing to the topmost node. Attaching a component or child under a
 * scene hands it to the engine's awake step; in a detached tree that waits. Layout results are
 * cached in localRect_ and world_, so they are as fresh as the last computation. Destruction runs
 * the destroy steps over the whole subtree before memory is released.
 */
#include "platform/engine/node.h"

#include "platform/engine/barrier.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

namespace engine {

Component::~Component() { EndLifetime(); }

// Runs from the destroy step and again from the destructor. The list is emptied before the
// handlers are removed, so the second call finds nothing and the loop works on its own copy.
void Component::EndLifetime() {
  alive_.reset();
  for (auto& handler : std::exchange(eventHandlers_, {})) handler.Remove();
}

bool Component::IsActiveAndEnabled() const { return enabled_ && node_ && node_->activeInHierarchy(); }

std::string Component::TypeName() const {
  if (auto name = ComponentRegistry::the().NameOf(typeid(*this))) return *name;
  // An unregistered class: its C++ name rather than the compiler's mangled form.
  int status = 0;
  // The demangled name is allocated with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status),
                                                  std::free);
  return status == 0 && readable ? std::string(readable.get()) : typeid(*this).name();
}

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
  // Children first, so that a component never outlives the nodes below it.
  children_.clear();
  components_.clear();
}

// Null for a detached tree, whose topmost node has no scene pointer.
Scene* Node::scene() const {
  const Node* n = this;
  while (n->parent_) n = n->parent_;
  return n->scene_;
}

Node& Node::CreateChild(std::string name) { return AddChild(std::make_unique<Node>(std::move(name))); }

Node& Node::AddChild(std::unique_ptr<Node> child, int index) {
  Node& ref = *child;
  child->parent_ = this;
  if (index < 0 || size_t(index) >= children_.size()) {
    children_.push_back(std::move(child));
  } else {
    children_.insert(children_.begin() + index, std::move(child));
  }
  // The parent link must be set by now, since scene() climbs through it. SetParent also comes this
  // way, so a moved subtree is passed to AwakeSubtree again.
  if (scene()) Engine::the().AwakeSubtree(ref);
  return ref;
}

std::unique_ptr<Node> Node::DetachFromParent() {
  if (!parent_) return nullptr;
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
  // Ownership is taken out before the erase, which would otherwise delete this node.
  std::unique_ptr<Node> self = std::move(*it);
  siblings.erase(it);
  parent_ = nullptr;
  return self;
}

// The index counts the siblings left after this node is detached: with children A, B, C, moving A
// to index 1 of the same parent gives B, A, C. A node without a parent stays where it is.
void Node::SetParent(Node& newParent, int index, bool worldPositionStays) {
  for (const Node* n = &newParent; n; n = n->parent_)
    if (n == this) return;  // a node cannot move below itself
  if (!parent_) return;
  Affine world;
  if (worldPositionStays) {
    // Taken before detaching, because the refresh needs the old ancestors.
    RefreshLayout();
    world = world_;
  }
  auto self = DetachFromParent();
  newParent.AddChild(std::move(self), index);
  if (worldPositionStays) KeepWorldTransform(world);
}

void Node::KeepWorldTransform(const Affine& world) {
  parent_->RefreshLayout();
  // The local transform is Translate(pivot in parent) * Rotate * Scale.
  Affine local = parent_->world_.Inverse() * world;
  float scaleX = std::hypot(local.a, local.b);
  // Dividing the determinant by scaleX keeps the sign of a mirroring. Scale (-2, 3) without
  // rotation has determinant -6 and comes back as scale (2, -3) turned by 180 degrees, which draws
  // the same.
  float scaleY = scaleX > 0 ? (local.a * local.d - local.b * local.c) / scaleX : std::hypot(local.c, local.d);
  rotation = std::atan2(local.b, local.a) * 180.f / 3.14159265358979f;
  localScale.x = scaleX;
  localScale.y = scaleY;
  // The translation is the pivot's place in the parent, while localPosition counts from the anchor
  // reference, so the reference is subtracted.
  Vec2 anchored = AnchorReference();
  localPosition.x = local.tx - anchored.x;
  localPosition.y = local.ty - anchored.y;
  ComputeLayoutFromParent();
}

// Needs a parent with a computed rectangle. For a parent from x = -50 to 50, anchors 0 to 1 and
// pivot 0.25, the reference is -50 + 100 * 0.25 = -25.
Vec2 Node::AnchorReference() const {
  const Rect& pr = parent_->localRect_;
  Vec2 refMin{pr.x + rect.anchorMin.x * pr.width, pr.y + rect.anchorMin.y * pr.height};
  Vec2 refMax{pr.x + rect.anchorMax.x * pr.width, pr.y + rect.anchorMax.y * pr.height};
  return {refMin.x + (refMax.x - refMin.x) * rect.pivot.x, refMin.y + (refMax.y - refMin.y) * rect.pivot.y};
}

int Node::SiblingIndex() const {
  if (!parent_) return 0;
  auto& siblings = parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return int(i);
  return 0;
}

void Node::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  int current = SiblingIndex();
  auto self = std::move(siblings[current]);
  siblings.erase(siblings.begin() + current);
  // The size is the one after removal: of three siblings two remain, so index 2 appends.
  if (index < 0 || size_t(index) >= siblings.size()) siblings.push_back(std::move(self));
  else siblings.insert(siblings.begin() + index, std::move(self));
}

// Follows the first child of each name without trying later namesakes. Empty segments and "." are
// skipped, so "A//B" equals "A/B" and an empty path gives this node.
Node* Node::Find(std::string_view path) const {
  const Node* current = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    const Node* next = nullptr;
    for (auto& c : current->children_)
      if (c->name_ == segment) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<Node*>(current);
}

namespace {
Node* FirstNamed(Node& from, std::string_view name) {
  if (from.name() == name) return &from;
  for (auto& child : from.children())
    if (auto* found = FirstNamed(*child, name)) return found;
  return nullptr;
}
}  // namespace

// Each further segment is searched from the node just matched, that node included, so "A/A" can
// match one node twice. An earlier match is not reconsidered when a later segment fails.
Node* Node::FindAnyDepth(std::string_view path) {
  Node* current = this;
  for (;;) {
    auto slash = path.find('/');
    current = FirstNamed(*current, path.substr(0, slash));
    if (!current || slash == std::string_view::npos) return current;
    path = path.substr(slash + 1);
  }
}

std::string Node::Path() const {
  if (!parent_) return "";
  std::string up = parent_->Path();
  return up.empty() ? name_ : up + "/" + name_;
}

bool Node::activeInHierarchy() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->active_) return false;
  return true;
}

// Under rotation any corner may be the outermost, so all four are transformed.
Rect Node::worldRect() const {
  const Rect& r = localRect_;
  Vec2 corners[4] = {world_.Apply({r.x, r.y}), world_.Apply({r.xMax(), r.y}), world_.Apply({r.x, r.yMax()}),
                     world_.Apply({r.xMax(), r.yMax()})};
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (auto& c : corners) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

void Node::ComputeLayoutFromParent() {
  if (!parent_) {
    // The scene root spans the design canvas with its pivot at the bottom-left.
    Vec2 size = Engine::the().designSize();
    localRect_ = {0, 0, size.x, size.y};
    world_ = Affine{};
    return;
  }
  const Rect& pr = parent_->localRect_;
  Vec2 refMin{pr.x + rect.anchorMin.x * pr.width, pr.y + rect.anchorMin.y * pr.height};
  Vec2 refMax{pr.x + rect.anchorMax.x * pr.width, pr.y + rect.anchorMax.y * pr.height};
  // The size delta is added to the span between the anchors: a parent 100 wide, anchors 0 to 1 and
  // a delta of -20 give 80.
  Vec2 size = refMax - refMin + rect.sizeDelta;
  Vec2 pivotInParent = AnchorReference() + Vec2{localPosition.x, localPosition.y};
  localRect_ = {-rect.pivot.x * size.x, -rect.pivot.y * size.y, size.x, size.y};
  world_ = parent_->world_ * Affine::Translate(pivotInParent.x, pivotInParent.y) * Affine::Rotate(rotation) *
           Affine::Scale(localScale.x, localScale.y);
}

// Ancestors are computed first because each step reads the parent's results. Nodes below this one
// keep their old layout.
void Node::RefreshLayout() {
  if (parent_) parent_->RefreshLayout();
  ComputeLayoutFromParent();
}

void Node::Attach(std::unique_ptr<Component> component) {
  component->node_ = this;
  Component& ref = *component;
  components_.push_back(std::move(component));
  if (scene()) Engine::the().AwakeComponent(ref);
}

void Node::Destroy() { Engine::the().ScheduleDestroy(*this); }

// The destroy steps run while the tree is still whole. After the detach this object is gone, so no
// member may be touched.
void Node::DestroyImmediate() {
  RunDestroySteps();
  if (parent_) {
    DetachFromParent();  // the returned owner deletes this node
  } else if (scene_) {
    // The scene root is only cleared, never deleted from here.
    children_.clear();
    components_.clear();
  }
}

// The token check makes a repeated call do nothing. A component's own token still lives during its
// OnDestroy, so its guarded callbacks work there; components that were not awoken skip that step.
void Node::RunDestroySteps() {
  if (!alive_) return;
  for (auto& c : components_) {
    if (c->alive_ && c->awoken_) RunGuarded("destroy step", [&] { c->OnDestroy(); });
    c->EndLifetime();
  }
  for (auto& ch : children_) ch->RunDestroySteps();
  alive_.reset();
}

}  // namespace engine
