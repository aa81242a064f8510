#pragma once
// Row texts of any length in a fixed number of lines.

#include "platform/engine/ui/graphics.h"

#include <string>
#include <string_view>

namespace Tessera::Articles {

// `text` as `style` shows it `width` wide in at most `maxLines` lines: the
// whole text when it fits, else as much of its start as fits with "…" after.
std::string FitLines(const engine::Text& style, std::string_view text, float width, int maxLines);

}  // namespace Tessera::Articles
