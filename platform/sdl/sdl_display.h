#pragma once
// Where frames go: a resizable window (accelerated renderer, software when no
// accelerated one starts), or memory only (headless: a software renderer into
// an SDL_Surface; no display and no video subsystem needed).

#include "platform/engine/math.h"
#include "platform/sdl/canvas_mapping.h"

#include <SDL.h>

#include <memory>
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

 private:
  void ShowCursorFor(bool overTappable);

  SDL_Window* window_ = nullptr;
  SDL_Cursor* arrowCursor_ = nullptr;
  SDL_Cursor* handCursor_ = nullptr;
  SDL_Cursor* shownCursor_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool software_ = false;
  EventTranslator translator_;
};

}  // namespace engine::sdl
