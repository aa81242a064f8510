#pragma once
// The size of an article node. The column's layout anchors its children at
// one point, so a node's size is its rectangle's size delta.

#include "platform/engine/node.h"

namespace Tessera::Markdown {

inline void SetNodeWidth(engine::Node& node, float width) { node.rect.sizeDelta.x = width; }
inline void SetNodeHeight(engine::Node& node, float height) { node.rect.sizeDelta.y = height; }
inline float NodeWidth(const engine::Node& node) { return node.rect.sizeDelta.x; }
inline float NodeHeight(const engine::Node& node) { return node.rect.sizeDelta.y; }

}  // namespace Tessera::Markdown
