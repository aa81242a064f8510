#include "app/node_search.h"

#include "platform/engine/automation.h"
#include "platform/engine/ui/text_layout.h"

#include <functional>

namespace tessera::app {
namespace {

using engine::Node;

// Calls `visit` for `from` and every node below it, in hierarchy order, until it returns true.
bool Walk(Node& from, const std::function<bool(Node&)>& visit) {
  if (visit(from)) return true;
  for (auto& child : from.children())
    if (Walk(*child, visit)) return true;
  return false;
}

}  // namespace

Node* FindTextOnScreen(Node& root, std::string_view visible) {
  Node* exact = nullptr;
  Node* containing = nullptr;
  Walk(root, [&](Node& node) {
    auto* text = node.GetComponent<engine::Text>();
    if (!text || !text->enabled() || !engine::automation::IsOnScreen(node)) return false;
    std::string shown = engine::VisibleText(*text);
    if (shown == visible) exact = &node;
    else if (!containing && shown.find(visible) != std::string::npos) containing = &node;
    return exact != nullptr;
  });
  return exact ? exact : containing;
}

}  // namespace tessera::app
