/*
 * Runs the settings section: it collects its child views, wires them together and fades itself in
 * and out as one canvas group. Start stores the designed position and parks the screen; Show
 * fetches the policies list and ends in FadeIn whether or not the fetch worked. Going back ends in
 * Hide, which closes an open sub-view before it lets the screen itself leave. _shown and
 * DoAnimation together decide when the screen takes the back key.
 */
#include "settings/ScreenController.h"

#include "core/LoadingMask.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "platform/engine/keys.h"
#include "platform/engine/registry.h"
#include "platform/log.h"
#include "store/Policies.h"

namespace Tessera::Systems {

template <typename T>
T* ScreenController::Register(const std::string& name) {
  SetBehavior<T>(name);
  // The cast is not checked at run time: it relies on SetBehavior<T> having stored a T under this
  // name.
  auto* found = static_cast<T*>(Behaviors[name]);
  if (!found) engine::log::Error("\"{}\" has no child \"{}\" of its kind", node().Path(), name);
  return found;
}

void ScreenController::Awake() { _fade.Bind(*this, DoAnimation); }

void ScreenController::Start() {
  // Must be read before the next line overwrites it; FadeIn puts the screen back here.
  _screenPosition = node().localPosition;
  node().localPosition = Boot::kParkedPosition;
  _fade.SetAlpha(0);
  _fade.SetInteractive(false);

  _backButton = Register<BackButton::Controller>("BackButton");
  _coverView = Register<CoverView::Controller>("CoverView");
  _listView = Register<ListView::Controller>("ListView");
  _inquiryView = Register<InquiryView::Controller>("InquiryView");
  _privacyPolicyView = Register<PrivacyPolicyView::Controller>("PrivacyPolicyView");
  _servicePolicyView = Register<ServicePolicyView::Controller>("ServicePolicyView");
  Register<BottomMenu::Controller>("BottomMenu");

  if (_listView) {
    if (_privacyPolicyView) _listView->OnShowPrivacyPolicyView = Guard([this] { _privacyPolicyView->Show(); });
    if (_servicePolicyView) _listView->OnShowServicePolicyView = Guard([this] { _servicePolicyView->Show(); });
    if (_inquiryView) _listView->OnShowInquiryView = Guard([this] { _inquiryView->Show(); });
  }
  // One handler serves both policy views, since they share the single cover.
  auto switchCover = Guard([this](bool show) {
    if (!_coverView) return;
    if (show)
      _coverView->Show();
    else
      _coverView->Hide();
  });
  if (_privacyPolicyView) _privacyPolicyView->OnSwitchCover = switchCover;
  if (_servicePolicyView) _servicePolicyView->OnSwitchCover = switchCover;
  if (_backButton) _backButton->OnClick = Guard([this] { OnBackButton(); });
  // The back key is claimed only while the screen is fully in and no fade runs, so a press during
  // a fade cannot start a second one.
  engine::keys::OnBack(
      *this, [this] { return _shown && !DoAnimation; },
      [this] {
        // The back button's own way: its sound, then one level back.
        if (_backButton) _backButton->OnClickHandler();
        else OnBackButton();
      });
  SectionScreen::Start();
}

void ScreenController::Show(std::function<void()> complete) {
  LoadingMask::Show("");
  Store::Policies::FetchData(Guard([this, complete = std::move(complete)](bool result, auto, auto) mutable {
    if (result) {
      FadeIn(std::move(complete));
      return;
    }
    // Without the list only the policies are missing: the rest of the screen works.
    LoadingMask::Hide();
    MessageBox::Alert(
        Localize::_("エラー"), Localize::_("取得失敗"),
        Guard([this, complete = std::move(complete)]() mutable { FadeIn(std::move(complete)); }), Localize::_("OK"),
        MessageBox::ButtonColor::Red);
  }));
}

// The screen moves into place while still transparent and takes touches only when the fade has
// ended. The loading mask stays up until then, except after a failed fetch, where it has already
// gone to make room for the alert.
void ScreenController::FadeIn(std::function<void()> complete) {
  if (_listView) _listView->MoveToScrollTop();
  node().localPosition = _screenPosition;
  _fade.To(1, Guard([this, complete = std::move(complete)] {
    _fade.SetInteractive(true);
    _shown = true;
    LoadingMask::Hide();
    if (complete) complete();
  }));
}

bool ScreenController::CloseSubView() {
  if (_privacyPolicyView && _privacyPolicyView->GetIsShowed())
    _privacyPolicyView->Hide();
  else if (_servicePolicyView && _servicePolicyView->GetIsShowed())
    _servicePolicyView->Hide();
  else if (_inquiryView && _inquiryView->GetIsShowed())
    _inquiryView->Hide();
  else
    return false;
  return true;
}

void ScreenController::Hide(std::function<void()> complete) {
  // Returning without `complete` matters to the boot controller: its chain stops at this step, so
  // the home menu is not shown over a screen that stays open.
  if (CloseSubView()) return;
  _shown = false;
  // No longer interactable, the screen's fields lose the keyboard focus.
  _fade.SetInteractive(false);
  _fade.To(0, Guard([this, complete = std::move(complete)] {
    node().localPosition = Boot::kParkedPosition;
    if (complete) complete();
  }));
}

ENGINE_REGISTER_COMPONENT(ScreenController, "Tessera.Systems.ScreenController", );

}  // namespace Tessera::Systems
