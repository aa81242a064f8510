#pragma once
// Finding nodes the way scripts and tests name them: each "/"-separated
// segment of a path may match at any depth (as Node::FindAnyDepth), and of all
// the matches the first one that is active and on screen is taken, so that a
// parked screen's button of the same name is skipped.

#include "platform/engine/node.h"

#include <string_view>
#include <vector>

namespace engine::automation {

// Every node matching `path` below (and including) `from`, in hierarchy order.
std::vector<Node*> FindAll(Node& from, std::string_view path);
// True when the node is active in the hierarchy and its rectangle overlaps the
// design canvas (layout must be current).
bool IsOnScreen(const Node& node);
// The first match under the scene root that is on screen, or null.
Node* FindOnScreen(std::string_view path);
// The centre of the node's rectangle in canvas coordinates.
Vec2 CentreOf(const Node& node);

}  // namespace engine::automation
