#pragma once
// Boot.Home.ScreenController: the home menu. Each menu button asks for a
// switch to its screen through OnSwitchScreen(to, "Home").

#include "core/Controller.h"
#include "shell/HomeMainMenu.h"

#include <functional>

namespace Tessera::Boot::Home {

class ScreenController : public Screen::Controller {
 public:
  // Scene field.
  MainMenu::Controller* _mainMenu = nullptr;

  // Shows the main menu; `complete` is not called.
  void Show(std::function<void()> complete);
  // Hides the main menu and calls `complete` once its fade out has ended.
  void Hide(std::function<void()> complete);

 protected:
  void Start() override;

 private:
  engine::TimerHandle _hidePoll;
};

}  // namespace Tessera::Boot::Home
