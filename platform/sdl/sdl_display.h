#pragma once
// Where frames go: a resizable window (accelerated renderer, software when no
// accelerated one starts), or memory only (headless: a software renderer into
// an SDL_Surface; no display and no video subsystem needed).

#include "platform/engine/math.h"
#include "platform/sdl/canvas_mapping.h"
#include "platform/sdl/window_manager_state.h"
#include "platform/window.h"

#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine::sdl {

class Display {
 public:
  virtual ~Display() = default;
  virtual SDL_Renderer* renderer() const = 0;
  // Hands pending window events to the engine's input; a closed window asks
  // the engine to quit.
  virtual void PumpEvents() {}
  // Shows what was drawn since the last call.
  virtual void Present() {}
};

// Turns SDL events into engine input: mouse and touch into pointer events at
// canvas coordinates (`windowMapping` fits the canvas into the window's event
// coordinates), mouse motion also into hovering, the wheel (touchpad
// scrolling included) into wheel steps, text input and IME composition into
// text calls, the keys the engine knows into key events. Returns true for a
// quit event. The text of an extended
// editing event (a long IME composition) belongs to whoever polled it; Handle
// frees it.
class EventTranslator {
 public:
  bool Handle(const SDL_Event& event, const CanvasMapping& windowMapping);

 private:
  bool mouseDown_ = false;
};

class HeadlessDisplay : public Display {
 public:
  // Throws std::runtime_error when the surface or renderer cannot be made.
  explicit HeadlessDisplay(Vec2 size = {640, 1136});
  ~HeadlessDisplay() override;
  SDL_Renderer* renderer() const override { return renderer_; }
  SDL_Surface* surface() const { return surface_; }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

// Full screen of an SDL window, at the desktop's resolution (no mode change),
// as the window manager has it: after every window event its word is read
// again and a change it made is taken over, SDL's own state included.
class WindowMode final : public engine::Window {
 public:
  using ManagerState = std::function<std::optional<bool>(SDL_Window*)>;
  // `managerState` reads the window manager's word (nullopt: none to ask).
  explicit WindowMode(SDL_Window* window, ManagerState managerState = WindowManagerFullscreen);
  void SetFullscreen(bool fullscreen) override;
  // Follows a change the window manager made; called after each window event.
  void Refresh();

 private:
  SDL_Window* window_;
  ManagerState managerState_;
  // What SetFullscreen asked for, until the window manager shows it: until
  // then its word is the old state, not a change of its own.
  std::optional<bool> requested_;
  Uint64 requestedAtMs_ = 0;
};

class Window : public Display {
 public:
  // Opens the window (throws std::runtime_error when there is no display).
  Window(const std::string& title, int width, int height);
  ~Window() override;
  SDL_Renderer* renderer() const override { return renderer_; }
  // Also shows the hand cursor over what can be tapped.
  void PumpEvents() override;
  void Present() override;
  bool software() const { return software_; }

  // Installs this window's full screen state as the engine::Window service,
  // followed from the window events PumpEvents reads; uninstalled when the
  // window closes.
  WindowMode& InstallWindowMode(WindowMode::ManagerState managerState = WindowManagerFullscreen);
  SDL_Window* sdlWindow() const { return window_; }

 private:
  void ShowCursorFor(bool overTappable);
  // Hands a window event to the full screen state.
  void FollowWindowEvent(const SDL_Event& event);

  SDL_Window* window_ = nullptr;
  SDL_Cursor* arrowCursor_ = nullptr;
  SDL_Cursor* handCursor_ = nullptr;
  SDL_Cursor* shownCursor_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool software_ = false;
  EventTranslator translator_;
  WindowMode* mode_ = nullptr;
};

}  // namespace engine::sdl
