/*
 * Shows and hides the SNS section by moving its node between the designed position and the parked
 * one around a fade. Start must run before the first Show, since it stores the position Show
 * returns to. The _shown flag decides whether the screen claims the back action: it is set when
 * the fade in ends and cleared as soon as leaving begins.
 */
#include "shell/SnsScreenController.h"

#include "core/ConfigProvider.h"
#include "core/LoadingMask.h"
#include "platform/engine/input.h"
#include "platform/engine/keys.h"
#include "platform/engine/registry.h"
#include "platform/log.h"
#include "shell/Links.h"

namespace Tessera::Boot::SNS {

void ScreenController::Awake() { _fade.Bind(*this, DoAnimation); }

void ScreenController::Start() {
  // Read before parking; in the other order the parked position would be stored and Show would
  // leave the screen there.
  _screenPosition = node().localPosition;
  node().localPosition = kParkedPosition;
  _fade.SetAlpha(0);
  if (_SNSListController && _SNSListController->_listButton1)
    _SNSListController->_listButton1->OnClick = Guard([this] { OpenLink(); });
  if (_backButton) _backButton->OnClick = Guard([this] { OnBackButton(); });
  engine::keys::OnBack(
      *this, [this] { return _shown; },
      [this] {
        // The back button's own way: its sound, then home.
        if (_backButton) _backButton->OnClickHandler();
        else OnBackButton();
      });
  SectionScreen::Start();
}

void ScreenController::OnBackButton() {
  // Cleared before the event, so a further back action is no longer claimed while the screen is on
  // its way out.
  _shown = false;
  OnBackButtonClick();
}

void ScreenController::OpenLink() {
  engine::log::Info("Clicked List1");
  Shell::OpenExternalPage(ConfigProvider::links().SocialNetwork);
}

void ScreenController::Show(std::function<void()> complete) {
  LoadingMask::Show("");
  node().localPosition = _screenPosition;
  _fade.To(1, Guard([this, complete = std::move(complete)] {
    LoadingMask::Hide();
    _shown = true;
    if (complete) complete();
  }));
}

void ScreenController::Hide(std::function<void()> complete) {
  _shown = false;
  engine::input::DropFocusUnder(node());
  _fade.To(0, Guard([this, complete = std::move(complete)] {
    // Parked only when the fade has ended, so the fade out plays in place.
    node().localPosition = kParkedPosition;
    if (complete) complete();
  }));
}

ENGINE_REGISTER_COMPONENT(ScreenController, "Boot.SNS.ScreenController",
                          .Field("_SNSListController", &ScreenController::_SNSListController)
                              .Field("_backButton", &ScreenController::_backButton));

}  // namespace Tessera::Boot::SNS
