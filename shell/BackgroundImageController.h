#pragma once
// BackgroundImage.Controller: the still background behind the movie layer,
// seen while no movie picture covers it.

#include "core/Controller.h"

namespace Tessera::BackgroundImage {

class Controller : public Tessera::Controller {
 public:
  void Show() { node().SetActive(true); }
  void Hide() { node().SetActive(false); }
};

}  // namespace Tessera::BackgroundImage
