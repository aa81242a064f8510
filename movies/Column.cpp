/*
 * Adds up the heights of the children still in use, with the group's padding and spacing, and
 * writes the sum to the content.
 */
#include "movies/Column.h"

namespace Tessera::Movies {

void FitColumnHeight(engine::Node& content) {
  auto* group = content.GetComponent<engine::VerticalLayoutGroup>();
  if (!group) return;
  float height = group->padding.top + group->padding.bottom;
  int shown = 0;
  for (const auto& child : content.children()) {
    if (!child->activeSelf() || child->IsDestroyPending()) continue;
    height += child->rect.sizeDelta.y;
    ++shown;
  }
  // Gaps lie only between children: three shown rows with spacing 10 add 20.
  if (shown > 1) height += group->spacing * float(shown - 1);
  content.rect.sizeDelta.y = height;
}

}  // namespace Tessera::Movies
