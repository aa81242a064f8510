#pragma once
// Tessera.Systems.ScreenController: the settings section. Its list opens the
// version dialog, the cache clearing, the inquiry form and the two policy
// views; the form and the policies open as sub-views over the list. Each show
// first fetches the policies list, which the policy views read their files from.
// Its back button and Escape go back the same way (OnBackButton, then the boot
// controller's Hide): an open sub-view closes first.

#include "settings/InquiryView.h"
#include "settings/ListView.h"
#include "settings/Panels.h"
#include "settings/PolicyView.h"
#include "shell/Fade.h"
#include "shell/SectionScreen.h"

#include <functional>
#include <string>

namespace Tessera::Systems {

class ScreenController : public Boot::SectionScreen {
 public:
  bool DoAnimation = false;

  // Under the loading overlay: fetches the policies list, then fades in at
  // the stored position. When the list cannot be had, an alert says so and
  // the screen still opens, without policies.
  void Show(std::function<void()> complete) override;
  // Closes the open sub-view and stops there (`complete` is not called);
  // with none open, fades out and parks the screen, then `complete`.
  void Hide(std::function<void()> complete) override;

 protected:
  void Awake() override;
  // Stores the designed position, parks the screen and wires its children.
  void Start() override;

 private:
  // The child named `name` when it carries a T (registered in Behaviors).
  template <typename T>
  T* Register(const std::string& name);
  void FadeIn(std::function<void()> complete);
  // Closes the open sub-view (privacy, service, inquiry: the first found
  // open); false when none is open.
  bool CloseSubView();

  BackButton::Controller* _backButton = nullptr;
  CoverView::Controller* _coverView = nullptr;
  ListView::Controller* _listView = nullptr;
  InquiryView::Controller* _inquiryView = nullptr;
  PrivacyPolicyView::Controller* _privacyPolicyView = nullptr;
  ServicePolicyView::Controller* _servicePolicyView = nullptr;

  Shell::GroupFade _fade;
  engine::Vec3 _screenPosition;
  // Claims the back action: from the end of the fade in until Hide leaves.
  bool _shown = false;
};

}  // namespace Tessera::Systems
