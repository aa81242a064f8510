#pragma once
// What the boot controller needs of a section screen (news, columns, SNS,
// gallery, music, tickets, settings). A hidden section is parked off-screen
// at kParkedPosition with alpha 0.

#include "core/Controller.h"
#include "platform/engine/math.h"

#include <functional>

namespace Tessera::Boot {

inline constexpr engine::Vec3 kParkedPosition{1000, 0, 0};

class SectionScreen : public Screen::Controller {
 public:
  // Raised when the user leaves the section from its top level.
  engine::Event<> OnBackButtonClick;

  // Back at its own position and faded in; `complete` once fully shown.
  virtual void Show(std::function<void()> complete) = 0;
  // Faded out and parked; `complete` afterwards.
  virtual void Hide(std::function<void()> complete) = 0;

  // The one way back, bound to the back button (and to the back action):
  // one level back inside the section, or out of it at its top level.
  virtual void OnBackButton() { OnBackButtonClick(); }
};

}  // namespace Tessera::Boot
