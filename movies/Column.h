#pragma once
// A scroll view's content that stacks its children with a vertical layout
// group is made as high as the stack, so that its end can be scrolled into view.

#include "platform/engine/ui/vertical_layout_group.h"

namespace Tessera::Movies {

// Sets the content's height from its active children, the group's spacing
// and padding, as the last layout placed them.
void FitColumnHeight(engine::Node& content);

}  // namespace Tessera::Movies
