#pragma once
// Boot.Cover.Controller: the cover shown for the first instant of the boot.

#include "core/Controller.h"
#include "shell/Fade.h"

#include <functional>

namespace Tessera::Boot::Cover {

class Controller : public Tessera::Controller {
 public:
  bool DoAnimation = false;

  // Fades in from the current alpha, then calls `complete`.
  void Show(std::function<void()> complete);
  // Deactivates the cover at once; `complete` is not called.
  void Hide(std::function<void()> complete);

 protected:
  // Transparent from creation on, so a Show that comes before this
  // component's start step still fades from 0.
  void Awake() override;

 private:
  Shell::GroupFade _fade;
};

}  // namespace Tessera::Boot::Cover
