#pragma once
// The thin controller bases of the app's components.

#include "core/BaseBehaviour.h"

#include <string>

namespace Tessera {

// The common base of controllers.
class Controller : public BaseBehaviour {};

namespace Scene {
// The base of a scene's root controller.
class Controller : public Tessera::Controller {};
}  // namespace Scene

namespace Screen {
// A screen that asks to switch to another one by name.
class Controller : public BaseBehaviour {
 public:
  engine::Event<std::string, std::string> OnSwitchScreen;  // (to, from)
  void OnSwitchScreenHandler(const std::string& to, const std::string& from) { OnSwitchScreen(to, from); }
};
}  // namespace Screen

}  // namespace Tessera
