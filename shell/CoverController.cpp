/*
 * Fades the boot cover in through a canvas group, starting from transparent, and removes it
 * without a fade by deactivating its node.
 */
#include "shell/CoverController.h"

#include "platform/engine/registry.h"

namespace Tessera::Boot::Cover {

void Controller::Awake() {
  _fade.Bind(*this, DoAnimation);
  _fade.SetAlpha(0);
}

void Controller::Show(std::function<void()> complete) { _fade.To(1, std::move(complete)); }

void Controller::Hide(std::function<void()>) { node().SetActive(false); }

ENGINE_REGISTER_COMPONENT(Controller, "Boot.Cover.Controller", );

}  // namespace Tessera::Boot::Cover
