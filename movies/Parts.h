#pragma once
// How the movie components find their parts: a component on the child at an
// exact path below the owner's node. A missing part is logged once, naming
// the owner, and comes back null; callers skip what they lack.

#include "platform/engine/node.h"
#include "platform/log.h"

#include <string_view>

namespace Tessera::Movies {

template <typename T>
T* FindPart(const engine::Component& owner, std::string_view path) {
  engine::Node* child = owner.node().Find(path);
  T* part = child ? child->GetComponent<T>() : nullptr;
  if (!part) engine::log::Error("\"{}\" lacks its part \"{}\"", owner.node().Path(), path);
  return part;
}

inline engine::Node* FindPartNode(const engine::Component& owner, std::string_view path) {
  engine::Node* child = owner.node().Find(path);
  if (!child) engine::log::Error("\"{}\" lacks its part \"{}\"", owner.node().Path(), path);
  return child;
}

}  // namespace Tessera::Movies
