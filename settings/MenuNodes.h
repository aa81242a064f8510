#pragma once
// The rows of the settings list. Each row writes its caption into its text
// children "Image/ShadowText" and "Image/Text" once the app is initialised;
// a tap raises OnClick, which the list view assigns.

#include "core/BaseBehaviour.h"

#include <string_view>

namespace Tessera::Systems::ListView {

class MenuNode : public BaseBehaviour {
 protected:
  explicit MenuNode(std::string_view caption) : _caption(caption) {}
  void Awake() override;
  void Start() override;

 private:
  void SetCaption();

  std::string_view _caption;
};

namespace AppVersionMenuNode {
class Controller : public MenuNode {
 public:
  Controller() : MenuNode("Version") {}
};
}  // namespace AppVersionMenuNode

namespace ClearCacheMenuNode {
class Controller : public MenuNode {
 public:
  Controller() : MenuNode("Clear Cache") {}
};
}  // namespace ClearCacheMenuNode

namespace InquiryMenuNode {
class Controller : public MenuNode {
 public:
  Controller() : MenuNode("Inqury / Bug Report") {}
};
}  // namespace InquiryMenuNode

namespace PrivacyPolicyMenuNode {
class Controller : public MenuNode {
 public:
  Controller() : MenuNode("PrivaryPolicy") {}
};
}  // namespace PrivacyPolicyMenuNode

namespace ServicePolicyMenuNode {
class Controller : public MenuNode {
 public:
  Controller() : MenuNode("ServicePolicy") {}
};
}  // namespace ServicePolicyMenuNode

}  // namespace Tessera::Systems::ListView
