/*
 * Shows and hides the two size buttons through one CanvasGroup and turns their clicks into events.
 * Awake looks up the group and binds the buttons; SetShown has no effect until that is done.
 */
#include "sections/FontSizeSelector.h"

#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera {
namespace {

// A null node and a node without a Button end alike: an error is logged and the other button still
// works.
void OnButton(const engine::Component& owner, engine::Node* node, std::function<void()> handler) {
  auto* button = node ? node->GetComponent<engine::Button>() : nullptr;
  if (!button) {
    engine::log::Error("FontSizeSelector \"{}\": a size button is missing", owner.node().Path());
    return;
  }
  button->onClick.AddListener(owner.Guard(std::move(handler)));
}

}  // namespace

void FontSizeSelector::Awake() {
  _group = node().GetComponent<engine::CanvasGroup>();
  if (!_group) engine::log::Error("FontSizeSelector \"{}\" has no CanvasGroup", node().Path());
  OnButton(*this, _upButton, [this] { OnClickUpHandler(); });
  OnButton(*this, _downButton, [this] { OnClickDownHandler(); });
}

void FontSizeSelector::SetShown(bool shown) {
  if (!_group) return;
  // Alpha only changes the look; the other two switches stop the hidden buttons from taking taps.
  _group->alpha = shown ? 1 : 0;
  _group->interactable = shown;
  _group->blocksRaycasts = shown;
}

bool FontSizeSelector::IsShown() const { return _group && _group->alpha > 0 && _group->blocksRaycasts; }

ENGINE_REGISTER_COMPONENT(FontSizeSelector, "FontSizeSelector",
                          .Field("_upButton", &FontSizeSelector::_upButton)
                              .Field("_downButton", &FontSizeSelector::_downButton));

}  // namespace Tessera
