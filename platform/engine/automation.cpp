/*
 * Finds nodes by path and tells which of them lie on the canvas. FindAll splits off the first
 * segment and lets Collect walk the tree for the rest; FindOnScreen runs it from the scene root
 * and takes the first match that IsOnScreen accepts.
 */
#include "platform/engine/automation.h"

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"

#include <algorithm>

namespace engine::automation {
namespace {

void Collect(Node& node, std::string_view segment, std::string_view rest, bool last, std::vector<Node*>& out) {
  if (node.name() == segment) {
    if (last) {
      // The walk still goes on into the children, so nodes of the same name further down are
      // listed too.
      out.push_back(&node);
    } else {
      auto slash = rest.find('/');
      auto next = rest.substr(0, slash);
      auto after = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
      bool nextIsLast = slash == std::string_view::npos;
      // The next segment may match this node itself or anything below it.
      Collect(node, next, after, nextIsLast, out);
      // The call above has searched this whole subtree for the next segment; looking for the
      // current one deeper down could add nothing new.
      return;
    }
  }
  for (auto& child : node.children()) Collect(*child, segment, rest, last, out);
}

}  // namespace

std::vector<Node*> FindAll(Node& from, std::string_view path) {
  // "/a/b" and "a/b" are the same path, and "/" alone matches nothing.
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::vector<Node*> out;
  if (path.empty()) return out;
  auto slash = path.find('/');
  bool last = slash == std::string_view::npos;
  Collect(from, path.substr(0, slash), last ? std::string_view{} : path.substr(slash + 1), last, out);
  // A node reached along two routes is listed once.
  std::vector<Node*> unique;
  for (auto* n : out)
    if (std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(n);
  return unique;
}

bool IsOnScreen(const Node& node) {
  if (!node.activeInHierarchy()) return false;
  Rect r = node.worldRect();
  Vec2 canvas = Engine::the().designSize();
  // Touching an edge is not enough: on a canvas 640 wide, a rectangle starting at x = 640 is off
  // screen.
  return r.xMax() > 0 && r.yMax() > 0 && r.x < canvas.x && r.y < canvas.y;
}

Node* FindOnScreen(std::string_view path) {
  for (auto* node : FindAll(Engine::the().scene().root(), path))
    if (IsOnScreen(*node)) return node;
  return nullptr;
}

Vec2 CentreOf(const Node& node) {
  const Rect& r = node.localRect();
  return node.worldTransform().Apply(r.center());
}

}  // namespace engine::automation
