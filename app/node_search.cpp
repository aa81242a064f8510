/*
 * Finds a text by what it shows and works out where to tap it. FindTextOnScreen walks the node
 * tree and picks the text; TextTapPoint then searches that text again for each occurrence, and
 * cuts the drawn pieces by the area its ancestors leave visible. Both work on the visible text, so
 * offsets have to be mapped back to the source before asking for rectangles.
 */
#include "app/node_search.h"

#include "platform/engine/automation.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui/scroll_view.h"
#include "platform/engine/ui/text_layout.h"

#include <algorithm>
#include <functional>

namespace tessera::app {
namespace {

using engine::Node;
using engine::Rect;

// Calls `visit` for `from` and every node below it, in hierarchy order, until it returns true.
bool Walk(Node& from, const std::function<bool(Node&)>& visit) {
  // The parent is visited before its children, and a true result unwinds the whole recursion at
  // once.
  if (visit(from)) return true;
  for (auto& child : from.children())
    if (Walk(*child, visit)) return true;
  return false;
}

// Rectangles that do not meet give size zero, never a negative one: x spans 0 to 10 and 20 to 30
// give x0 = 20, x1 = 10 and width 0.
Rect Intersection(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// The part of the canvas where what `node` draws can be seen: the design
// canvas, cut by the rectangles of the masks and scroll viewports above it.
Rect VisibleArea(const Node& node) {
  engine::Vec2 design = engine::Engine::the().designSize();
  Rect area{0, 0, design.x, design.y};
  // Starts at the parent, so a mask or scroll view on `node` itself does not cut the area.
  for (const Node* n = node.parent(); n; n = n->parent()) {
    if (auto* mask = n->GetComponent<engine::RectMask>(); mask && mask->enabled())
      area = Intersection(area, n->worldRect());
    if (auto* scroll = n->GetComponent<engine::ScrollView>(); scroll && scroll->enabled())
      area = Intersection(area, scroll->ViewportWorldRect());
  }
  return area;
}

}  // namespace

Node* FindTextOnScreen(Node& root, std::string_view visible) {
  Node* exact = nullptr;
  Node* containing = nullptr;
  Walk(root, [&](Node& node) {
    auto* text = node.GetComponent<engine::Text>();
    // Returning false skips only this node; its children are still visited.
    if (!text || !text->enabled() || !engine::automation::IsOnScreen(node)) return false;
    std::string shown = engine::VisibleText(*text);
    if (shown == visible) exact = &node;
    else if (!containing && shown.find(visible) != std::string::npos) containing = &node;
    // Only an exact match ends the walk. A containing match is kept while the search goes on, as
    // an exact one may come later.
    return exact != nullptr;
  });
  return exact ? exact : containing;
}

std::optional<engine::Vec2> TextTapPoint(Node& root, std::string_view visible) {
  Node* node = FindTextOnScreen(root, visible);
  if (!node) return std::nullopt;
  const engine::Text& text = *node->GetComponent<engine::Text>();
  std::string shown = engine::VisibleText(text);
  Rect area = VisibleArea(*node);
  // Moving on by one character also tries overlapping occurrences: "aa" in "aaa" is found at 0 and
  // at 1.
  for (size_t at = shown.find(visible); at != std::string::npos; at = shown.find(visible, at + 1)) {
    auto [begin, end] = engine::SourceRange(text, at, at + visible.size());
    for (const Rect& piece : engine::RangeRectsOnCanvas(text, begin, end)) {
      // One occurrence may be drawn in several pieces; a piece that is cut to nothing in either
      // direction is passed over for the next.
      Rect seen = Intersection(piece, area);
      if (seen.width > 0 && seen.height > 0) return seen.center();
    }
  }
  return engine::automation::CentreOf(*node);
}

}  // namespace tessera::app
