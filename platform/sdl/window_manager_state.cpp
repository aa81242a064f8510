// Kept apart: the X11 headers define names (Window, Display, None, Bool) that
// the rest of the backend uses for its own.
#include "platform/sdl/window_manager_state.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace engine::sdl {
namespace {

// The atoms of the property `property` of `window`; empty when it is not set.
std::vector<Atom> AtomProperty(::Display* display, ::Window window, Atom property, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> atoms;
  if (XGetWindowProperty(display, window, property, 0, 64, False, type, &actualType, &format, &count, &remaining,
                         &data) == Success &&
      data && format == 32) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    atoms.assign(values, values + count);
  }
  if (data) XFree(data);
  return atoms;
}

}  // namespace

std::optional<bool> WindowManagerFullscreen(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  ::Display* display = info.info.x11.display;
  // A window manager that keeps the property says so on the root window.
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  if (AtomProperty(display, DefaultRootWindow(display), check, XA_WINDOW).empty()) return std::nullopt;
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  for (Atom atom : AtomProperty(display, info.info.x11.window, state, XA_ATOM))
    if (atom == fullscreen) return true;
  return false;
}

}  // namespace engine::sdl
