#pragma once
// Small helpers the music views share for their rows and labels.

#include "platform/engine/node.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/scroll_view.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessera::Musics {

// At most this many characters of a title or label reach the text layout; a
// row shows a few dozen, and longer texts would only make huge line rasters.
inline constexpr size_t kShownCharacters = 160;

// `text` cut after kShownCharacters characters (at a UTF-8 boundary).
std::string OneLine(std::string_view text);

// The Text component of the node found at `path` below `from` (any depth per segment), or null.
engine::Text* TextAt(engine::Node& from, const std::string& path);
engine::Image* ImageAt(engine::Node& from, const std::string& path);
engine::Node* NodeAt(engine::Node& from, const std::string& path);
// Sets the text at `path` (when there is one) to OneLine(text).
void SetLabel(engine::Node& from, const std::string& path, std::string_view text);
void SetActiveAt(engine::Node& from, const std::string& path, bool active);
// Runs `handler` on every tap of the button at `path` below `owner`'s node,
// while `owner` lives; nothing when there is no such button.
void OnButtonAt(const engine::Component& owner, const std::string& path, std::function<void()> handler);

// Removes the rows under `container`: every child except those named
// "Spacer"; a row's "Icon" picture is released at once.
void ClearChildren(engine::Node& container);
// The rows under `content` that carry a T, in order, leaving out rows about to go.
template <typename T>
std::vector<T*> RowsOf(const engine::Node* content) {
  std::vector<T*> rows;
  if (!content) return rows;
  for (const auto& child : content->children())
    if (auto* row = child->GetComponent<T>(); row && !child->IsDestroyPending()) rows.push_back(row);
  return rows;
}

// Makes `content` (top-anchored, in a scroll view) as high as its active rows
// stack, so that the last one can be scrolled into view.
void FitContentHeight(engine::Node& content);
// The content back at its top, its movement stopped.
void ScrollToTop(engine::ScrollView& scroll);

}  // namespace Tessera::Musics
