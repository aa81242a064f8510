#pragma once
// Markdown.ThematicBreak: a horizontal rule across the article.

#include "markdown/NodeSize.h"

namespace Tessera::Markdown {

class ThematicBreak : public engine::Component {
 public:
  void SetWidth(float width) { SetNodeWidth(node(), width); }
  float GetHeight() const { return NodeHeight(node()); }
};

}  // namespace Tessera::Markdown
