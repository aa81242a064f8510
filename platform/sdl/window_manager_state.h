#pragma once
// A window's full screen as the window manager has it. On X11, SDL does not
// follow the window manager: a full screen the window manager ends (or
// starts) leaves SDL's flags as they were.

#include <SDL.h>

#include <optional>

namespace engine::sdl {

// Read from the _NET_WM_STATE property that window managers of the
// freedesktop conventions keep; nullopt when the window is not an X11 one or
// no such window manager runs.
std::optional<bool> WindowManagerFullscreen(SDL_Window* window);

}  // namespace engine::sdl
