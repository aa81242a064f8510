#pragma once
// Markdown.Spacer: empty space in an article, after each paragraph and at the end.

#include "core/BaseBehaviour.h"
#include "markdown/NodeSize.h"

namespace Tessera::Markdown {

class Spacer : public BaseBehaviour {
 public:
  void SetWidth(float width) { SetNodeWidth(node(), width); }
  void SetHeight(float height) { SetNodeHeight(node(), height); }
};

}  // namespace Tessera::Markdown
