#pragma once
// Boot.Home.MainMenu.Controller: the grid of the nine home buttons. It is
// invisible and non-interactive until its first Show.

#include "core/Controller.h"
#include "shell/Fade.h"
#include "shell/MenuButtons.h"

#include <functional>

namespace Tessera::Boot::Home::MainMenu {

class Controller : public Tessera::Controller {
 public:
  bool DoAnimation = false;

  // Scene fields.
  MenuButton* NewsButton = nullptr;
  MenuButton* GalleryButton = nullptr;
  MenuButton* TicketButton = nullptr;
  MenuButton* MusicButton = nullptr;
  MenuButton* SNSButton = nullptr;
  MenuButton* ColumnButton = nullptr;
  MenuButton* YoutubeButton = nullptr;
  MenuButton* SystemButton = nullptr;
  MenuButton* MovieButton = nullptr;

  // Interactive from the start of a show, non-interactive from the start of
  // a hide; `complete` when the fade ends.
  void Show(std::function<void()> complete);
  void Hide(std::function<void()> complete);

 protected:
  void Awake() override;
  void Start() override;

 private:
  Shell::GroupFade _fade;
};

}  // namespace Tessera::Boot::Home::MainMenu
