#pragma once
// The seam between the movie page's full-screen view and the window: the
// page asks for the window's full screen when its video turns sideways and
// gives it up on restore. app/ binds it to the window; unbound (headless runs,
// most tests) the page's own full-screen view is all there is.

#include <functional>

namespace Tessera::Movies {

using WindowFullscreenSwitch = std::function<void(bool full)>;

// Replaces the binding; an empty one unbinds.
void BindWindowFullscreen(WindowFullscreenSwitch change);
// Called by the page: true entering its full-screen view, false leaving it.
void SetWindowFullscreen(bool full);

}  // namespace Tessera::Movies
