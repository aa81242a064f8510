/*
 * Turns the three states of the middle button into which icon is active and whether a tap counts.
 * Start finds the parts and hides the icons; after that each state goes through Apply, which sets
 * the parts together so that one icon shows at a time.
 */
#include "movies/Share/PlayPauseButton.h"

#include "movies/Parts.h"
#include "platform/engine/registry.h"
#include "shell/Fade.h"

namespace Tessera::Share::Cover::PlayPauseButton {

void Controller::Start() {
  _playIcon = Movies::FindPart<PlayIcon::Controller>(*this, "PlayIcon");
  _pauseIcon = Movies::FindPart<PauseIcon::Controller>(*this, "PauseIcon");
  _loadingIcon = Movies::FindPart<LoadingIcon::Controller>(*this, "LoadingIcon");
  _touchArea = Movies::FindPart<TouchArea::Controller>(*this, "TouchArea");
  if (_touchArea)
    Shell::OnTap(*_touchArea, Guard([this] {
                   if (_isButtonEnabled) OnClick();
                 }));
  // The touch area is left out, so taps already count before a first state is set. The casts give
  // the three types one element type; null stays null.
  for (Part* icon : {static_cast<Part*>(_playIcon), static_cast<Part*>(_pauseIcon), static_cast<Part*>(_loadingIcon)})
    if (icon) icon->Hide();
  BaseBehaviour::Start();
}

void Controller::Apply(bool play, bool pause, bool loading, bool touch, bool enabled) {
  // A state set before the start is dropped, not kept for later, so the caller has to set it
  // again.
  if (!IsStarted) return;
  auto set = [](Part* part, bool shown) {
    if (!part) return;
    if (shown) part->Show();
    else part->Hide();
  };
  set(_playIcon, play);
  set(_pauseIcon, pause);
  set(_loadingIcon, loading);
  set(_touchArea, touch);
  _isButtonEnabled = enabled;
}

// The icon shows what a tap will do, so a playing movie gets the pause icon.
void Controller::SetPlayingState() { Apply(false, true, false, true, true); }
void Controller::SetPauseState() { Apply(true, false, false, true, true); }
// Loading both hides the touch area and disables the button, so no tap raises OnClick.
void Controller::SetLoadingState() { Apply(false, false, true, false, false); }

ENGINE_REGISTER_COMPONENT(Controller, "Share.Cover.PlayPauseButton.Controller", );
ENGINE_REGISTER_COMPONENT(PlayIcon::Controller, "Share.Cover.PlayPauseButton.PlayIcon.Controller", );
ENGINE_REGISTER_COMPONENT(PauseIcon::Controller, "Share.Cover.PlayPauseButton.PauseIcon.Controller", );
ENGINE_REGISTER_COMPONENT(LoadingIcon::Controller, "Share.Cover.PlayPauseButton.LoadingIcon.Controller", );
ENGINE_REGISTER_COMPONENT(TouchArea::Controller, "Share.Cover.PlayPauseButton.TouchArea.Controller", );

}  // namespace Tessera::Share::Cover::PlayPauseButton
