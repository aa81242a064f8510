/*
 * Connects taps on the tabs and the append button to their click handlers, and moves the button
 * between x 525 and x 755. Both places have hides false, so the button stays active even after
 * Hide.
 */
#include "music/Switches.h"

#include "music/Rows.h"
#include "platform/engine/registry.h"
#include "shell/Fade.h"

#include <stdexcept>

namespace Tessera::Musics {

void SwitchTab::Awake() { Shell::OnTap(*this, [this] { OnClickHandler(); }); }

void SwitchTab::ShowIcon(bool on) {
  SetActiveAt(node(), "IconOn", on);
  SetActiveAt(node(), "IconOff", !on);
}

namespace AppendButton {

void Controller::Awake() { Shell::OnTap(*this, [this] { OnClickHandler(); }); }

void Controller::Transition(Musics::AppendButton::Transition type, std::function<void()> callback) {
  switch (type) {
    case Transition::Show: return SlideTo({Axis::X, 525, false}, {}, std::move(callback));
    case Transition::ShowNoAnimation:
      PlaceAt({Axis::X, 525, false});
      // Runs before Transition returns, whereas the sliding cases run it when the move completes.
      if (callback) callback();
      return;
    case Transition::Hide: return SlideTo({Axis::X, 755, false}, {}, std::move(callback));
  }
  // Reached only by a value outside the enum, such as a cast integer, since each case returns.
  throw std::out_of_range("AppendButton: no such transition");
}

}  // namespace AppendButton

ENGINE_REGISTER_COMPONENT(MusicSwitch::Controller, "Musics.MusicSwitch.Controller", );
ENGINE_REGISTER_COMPONENT(PlaylistSwitch::Controller, "Musics.PlaylistSwitch.Controller", );
ENGINE_REGISTER_COMPONENT(AppendButton::Controller, "Musics.AppendButton.Controller", );

}  // namespace Tessera::Musics
