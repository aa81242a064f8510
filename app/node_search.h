#pragma once
// Finding the text a script names by what it shows.

#include "platform/engine/node.h"

#include <optional>
#include <string_view>

namespace tessera::app {

// The first active, on-screen text showing exactly `visible` (tags left
// out), else the first whose visible text contains it.
engine::Node* FindTextOnScreen(engine::Node& root, std::string_view visible);

// Where a tap on `visible` lands (canvas coordinates): on the text
// FindTextOnScreen picks, the centre of the visible part of the first drawn
// piece of the first occurrence that shows on screen (not hidden by a
// RectMask or a scroll view's viewport); the centre of the text's node when
// none of its occurrences does. Nothing when no text shows `visible`.
std::optional<engine::Vec2> TextTapPoint(engine::Node& root, std::string_view visible);

}  // namespace tessera::app
