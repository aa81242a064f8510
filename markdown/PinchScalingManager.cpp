/*
 * Compares the node's scale with the threshold on each update and switches the scroll view's
 * sideways scrolling accordingly, if one is set.
 */
#include "markdown/PinchScalingManager.h"

#include "platform/engine/registry.h"

namespace Tessera::Markdown {

void PinchScalingManager::Update(float) {
  if (_scrollView) _scrollView->horizontal = Scale() - 1 >= kZoomedIn;
}

ENGINE_REGISTER_COMPONENT(PinchScalingManager, "Markdown.PinchScalingManager",
                          .Field("_scrollView", &PinchScalingManager::_scrollView));

}  // namespace Tessera::Markdown
