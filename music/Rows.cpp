/*
 * Looks up nodes by path below a starting node and acts on what is found there. The label,
 * visibility and button helpers go through NodeAt and quietly do nothing when the node or
 * component is absent, so callers need no checks of their own. The remaining helpers trim label
 * text, empty a list, size it and scroll it back.
 */
#include "music/Rows.h"

#include "core/Util/SceneNode.h"
#include "platform/engine/ui/vertical_layout_group.h"

namespace Tessera::Musics {

std::string OneLine(std::string_view text) {
  size_t characters = 0;
  // Only starting bytes are counted, so the cut cannot split a character. With 161 ASCII letters,
  // the count is 160 at i = 160 and bytes 0 to 159 are returned; 160 letters come back whole.
  for (size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == kShownCharacters)
      return std::string(text.substr(0, i));
  }
  return std::string(text);
}

engine::Node* NodeAt(engine::Node& from, const std::string& path) { return Util::SceneNode::FindChild(&from, path); }

engine::Text* TextAt(engine::Node& from, const std::string& path) {
  engine::Node* node = NodeAt(from, path);
  return node ? node->GetComponent<engine::Text>() : nullptr;
}

engine::Image* ImageAt(engine::Node& from, const std::string& path) {
  engine::Node* node = NodeAt(from, path);
  return node ? node->GetComponent<engine::Image>() : nullptr;
}

void SetLabel(engine::Node& from, const std::string& path, std::string_view text) {
  if (auto* label = TextAt(from, path)) label->text = OneLine(text);
}

void SetActiveAt(engine::Node& from, const std::string& path, bool active) {
  if (engine::Node* node = NodeAt(from, path)) node->SetActive(active);
}

void OnButtonAt(const engine::Component& owner, const std::string& path, std::function<void()> handler) {
  engine::Node* target = NodeAt(owner.node(), path);
  auto* button = target ? target->GetComponent<engine::Button>() : nullptr;
  if (button) button->onClick.AddListener(owner.Guard(std::move(handler)));
}

void ClearChildren(engine::Node& container) {
  for (const auto& child : container.children()) {
    // Rows already waiting to be destroyed are passed over, so calling this twice is harmless.
    if (child->name() == "Spacer" || child->IsDestroyPending()) continue;
    if (auto* icon = ImageAt(*child, "Icon"); icon && icon->sprite) icon->sprite.reset();
    child->Destroy();
  }
}

void FitContentHeight(engine::Node& content) {
  float height = 0;
  int rows = 0;
  for (const auto& child : content.children()) {
    if (!child->activeSelf() || child->IsDestroyPending()) continue;
    height += child->rect.sizeDelta.y;
    ++rows;
  }
  if (auto* layout = content.GetComponent<engine::VerticalLayoutGroup>()) {
    // Three active rows of 50 with spacing 10 and padding 5 above and below give 150 + 10 + 20 =
    // 180.
    height += layout->padding.top + layout->padding.bottom;
    if (rows > 1) height += layout->spacing * float(rows - 1);
  }
  content.rect.sizeDelta.y = height;
}

void ScrollToTop(engine::ScrollView& scroll) {
  // Stopped first, or leftover scroll momentum could move the content away again.
  scroll.StopMovement();
  if (scroll.content) scroll.content->localPosition.y = 0;
}

}  // namespace Tessera::Musics
