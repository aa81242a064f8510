#pragma once
// Finding the text a script names by what it shows.

#include "platform/engine/node.h"

#include <string_view>

namespace tessera::app {

// The first active, on-screen text showing exactly `visible` (tags left
// out), else the first whose visible text contains it.
engine::Node* FindTextOnScreen(engine::Node& root, std::string_view visible);

}  // namespace tessera::app
