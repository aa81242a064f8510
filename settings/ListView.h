#pragma once
// Systems.ListView.Controller: the scrolling list of the settings screen. The
// version row shows the version dialog and the clear-cache row asks before
// clearing the cache and starting the app again; the other three rows raise
// the events the screen assigns.

#include "core/Controller.h"
#include "platform/device.h"
#include "platform/engine/ui/scroll_view.h"

#include <string>

namespace Tessera::Systems::ListView {

// The build number shown in the version dialog on each platform.
std::string BuildNumber(engine::RuntimePlatform platform);

class Controller : public BaseBehaviour {
 public:
  engine::Event<> OnShowInquiryView;
  engine::Event<> OnShowPrivacyPolicyView;
  engine::Event<> OnShowServicePolicyView;

  // Stops the list's scrolling and scrolls it to the top.
  void MoveToScrollTop();

 protected:
  void Start() override;

 private:
  // The row at "Scroller/Container/<name>" with its tap handler.
  void Assign(const std::string& name, std::function<void()> onClick);
  static void ShowVersionDialog();
  static void ConfirmClearCache();

  engine::ScrollView* _scroller = nullptr;
};

}  // namespace Tessera::Systems::ListView
