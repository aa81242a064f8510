#pragma once
// The app's window: full screen and back. The state is the window's own, so a
// full screen the window manager ends (or starts) is seen like one the app
// asked for. Headless, full screen is a state alone and the output keeps its
// size.

#include "platform/engine/event.h"
#include "platform/service.h"

namespace engine {

class Window : public Service<Window> {
 public:
  bool IsFullscreen() const { return fullscreen_; }
  // Asks for full screen or the window; IsFullscreen follows once the window
  // is in the new state (at once in both backends).
  virtual void SetFullscreen(bool fullscreen) = 0;
  void ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }

  // Raised with the new state each time it changes, whoever changed it.
  Event<bool> OnFullscreenChanged;

 protected:
  // Backends report the state the window is in; a change is logged and
  // raised (behind the exception barrier: window events arrive outside a frame).
  void Record(bool fullscreen);

 private:
  bool fullscreen_ = false;
};

}  // namespace engine
