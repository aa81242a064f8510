#pragma once
// What the rows of the article lists share: texts of any length in a fixed
// number of lines, parts shown or hidden, and the row's tap.

#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/list_view.h"

#include <functional>
#include <string>
#include <string_view>

namespace Tessera::Articles {

// `text` as `style` shows it `width` wide in at most `maxLines` lines: the
// whole text when it fits, else as much of its start as fits with "…" after.
std::string FitLines(const engine::Text& style, std::string_view text, float width, int maxLines);

// Sets `text` (when there is one) to `value` fitted to its node's width.
void SetFitted(engine::Text* text, const std::string& value, int maxLines);
// Shows or hides the node of a row's part (when there is one).
void ShowPart(engine::Component* part, bool shown);
// Runs `tapped` on every tap of the row's button while the cell lives.
void OnRowTap(engine::ListCellView& cell, std::function<void()> tapped);
// Whether the row's button takes taps (filler rows do not).
void SetTappable(engine::ListCellView& cell, bool tappable);

}  // namespace Tessera::Articles
