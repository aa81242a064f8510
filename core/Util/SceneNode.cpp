/*
 * Null-tolerant node lookup, and the one random generator that Shuffle shares across all its
 * element types.
 */
#include "core/Util/SceneNode.h"

namespace Tessera::Util {

engine::Node* SceneNode::FindChild(engine::Node* from, const std::string& withName) {
  return from ? from->FindAnyDepth(withName) : nullptr;
}

std::mt19937& SceneNode::Generator() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace Tessera::Util
