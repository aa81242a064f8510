/*
 * Creates the SDL renderers that frames are drawn with and feeds SDL's events to the engine. On
 * each pump, the window fits the design canvas to its current size, then passes every polled event
 * first to the full screen state and then to the translator, which calls the input functions in
 * canvas coordinates. Full screen has two sources, SDL's flags and the window manager's word, and
 * the mode object reconciles them before recording one result.
 */
#include "platform/sdl/sdl_display.h"

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/log.h"

#include <optional>
#include <stdexcept>

namespace engine::sdl {
namespace {

constexpr Uint64 kRequestPatienceMs = 2000;

// SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test is true for
// both kinds of full screen.
bool SdlFullscreen(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }

// Mouse is pointer 0; fingers follow.
int PointerIdOf(SDL_FingerID finger) { return 1 + int(finger % 64); }

std::optional<Key> KeyOf(SDL_Keycode code) {
  switch (code) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_SPACE: return Key::Space;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_TAB: return Key::Tab;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_F11: return Key::F11;
    case SDLK_v: return Key::V;
    default: return std::nullopt;
  }
}

// Each KMOD mask covers the left and right key alike.
unsigned ModifiersOf(Uint16 mod) {
  unsigned modifiers = kNoModifier;
  if (mod & KMOD_SHIFT) modifiers |= kShift;
  if (mod & KMOD_CTRL) modifiers |= kCtrl;
  if (mod & KMOD_ALT) modifiers |= kAlt;
  return modifiers;
}

// A key press as the engine takes it; nothing for keys it has no use for, for
// a plain V (that arrives as typed text) and for held-down repeats of keys
// that act once (back, full screen).
std::optional<KeyEvent> KeyEventOf(const SDL_KeyboardEvent& event) {
  auto key = KeyOf(event.keysym.sym);
  if (!key) return std::nullopt;
  KeyEvent out{*key, ModifiersOf(event.keysym.mod)};
  if (*key == Key::V && !out.ctrl()) return std::nullopt;
  if (event.repeat && (*key == Key::Escape || *key == Key::F11)) return std::nullopt;
  return out;
}

// Wheel notches as the engine counts them (y > 0 down the content), with a
// touchpad's fractions.
Vec2 WheelSteps(const SDL_MouseWheelEvent& wheel) {
  // SDL counts y as positive away from the user, hence the minus: a notch towards the user,
  // preciseY -1, gives +1. A flipped device reports that notch as +1, and flip brings it back to
  // the same result.
  float flip = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
  return {wheel.preciseX * flip, -wheel.preciseY * flip};
}

}  // namespace

HeadlessDisplay::HeadlessDisplay(Vec2 size) {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, int(size.x), int(size.y), 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface_) throw std::runtime_error(fmt::format("frame surface not created: {}", SDL_GetError()));
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) {
    // The destructor doesn't run when a constructor throws, so the surface is released here.
    SDL_FreeSurface(surface_);
    throw std::runtime_error(fmt::format("software renderer not created: {}", SDL_GetError()));
  }
}

HeadlessDisplay::~HeadlessDisplay() {
  // The renderer draws into the surface, so it goes first.
  SDL_DestroyRenderer(renderer_);
  SDL_FreeSurface(surface_);
}

Window::Window(const std::string& title, int width, int height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(fmt::format("no display for the window: {}", SDL_GetError()));
  // SDL reads this hint when a texture is created, so it is set before there is a renderer to
  // create any.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // Compositions longer than the 32 bytes of a plain editing event (about ten
  // kana) then come whole, as SDL_TEXTEDITING_EXT.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) throw std::runtime_error(fmt::format("window not opened: {}", SDL_GetError()));
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) {
    log::Warning("no accelerated renderer ({}); drawing in software", SDL_GetError());
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    software_ = true;
  }
  if (!renderer_) {
    SDL_DestroyWindow(window_);
    throw std::runtime_error(fmt::format("no renderer for the window: {}", SDL_GetError()));
  }
  // Text and composition events arrive only while text input is on; it stays on for the window's
  // whole life.
  SDL_StartTextInput();
  arrowCursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  handCursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  log::Info("window {}x{}, renderer {}", width, height, info.name ? info.name : "?");
}

Window::~Window() {
  // Uninstalls only if the service is still this window's own, since another may have been
  // installed since. This comes before the window is destroyed because the mode keeps a raw
  // pointer to it.
  if (mode_ && engine::Window::installed() && &engine::Window::the() == mode_) engine::Window::uninstall();
  SDL_StopTextInput();
  SDL_FreeCursor(handCursor_);
  SDL_FreeCursor(arrowCursor_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::PumpEvents() {
  // Mouse events come in window points, which on a high-DPI display differ from the renderer's
  // pixels, so the mapping is fitted to the window size. It is computed once per call: a resize
  // read in the loop takes effect at the next pump.
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  CanvasMapping mapping = CanvasMapping::Fit(float(width), float(height), Engine::the().designSize());
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    FollowWindowEvent(event);
    if (translator_.Handle(event, mapping)) Engine::the().RequestQuit(0);
  }
  // Runs after the queue is drained, so the cursor follows the last hover position and changes at
  // most once per pump.
  ShowCursorFor(input::PointerOverTappable());
}

void Window::ShowCursorFor(bool overTappable) {
  SDL_Cursor* wanted = overTappable ? handCursor_ : arrowCursor_;
  // A cursor that could not be created is null and leaves the current one in place.
  if (!wanted || wanted == shownCursor_) return;
  SDL_SetCursor(wanted);
  shownCursor_ = wanted;
}

void Window::Present() { SDL_RenderPresent(renderer_); }

WindowMode& Window::InstallWindowMode(WindowMode::ManagerState managerState) {
  // The service owns the mode; mode_ only points to it.
  mode_ = &engine::Window::install(std::make_unique<WindowMode>(window_, std::move(managerState)));
  return *mode_;
}

void Window::FollowWindowEvent(const SDL_Event& event) {
  if (mode_ && event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(window_)) mode_->Refresh();
}

WindowMode::WindowMode(SDL_Window* window, ManagerState managerState)
    : window_(window), managerState_(std::move(managerState)) {
  Refresh();
}

void WindowMode::SetFullscreen(bool fullscreen) {
  // Noted before SDL is called, so that a Refresh that follows can tell the manager's old state
  // from a refusal.
  requested_ = fullscreen;
  requestedAtMs_ = SDL_GetTicks64();
  if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    log::Warning("window: full screen not {}: {}", fullscreen ? "entered" : "left", SDL_GetError());
  Record(SdlFullscreen(window_));
}

// Example: after SetFullscreen(true) the manager may still say false. For up to 2000 ms the
// request stands and SDL's true is recorded. Once the manager says true, the request is cleared
// and both agree. If it still says false later than that, the request is dropped, SDL is set back
// to windowed and false is recorded. The time limit is checked only when Refresh runs, not by a
// timer.
void WindowMode::Refresh() {
  bool fullscreen = SdlFullscreen(window_);
  std::optional<bool> manager = managerState_(window_);
  // With no manager to ask, SDL's flags decide alone.
  if (!manager) return Record(fullscreen);
  // A window manager that does not act on a request within this time has
  // turned it down.
  if (requested_ && (*manager == *requested_ || SDL_GetTicks64() - requestedAtMs_ > kRequestPatienceMs))
    requested_.reset();
  if (!requested_ && *manager != fullscreen) {
    // SDL is told as well, so that its flags agree (a later request would be
    // taken for one already done) and leaving restores the windowed size.
    SDL_SetWindowFullscreen(window_, *manager ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    fullscreen = *manager;
  }
  Record(fullscreen);
}

bool EventTranslator::Handle(const SDL_Event& event, const CanvasMapping& mapping) {
  auto mouseAt = [&](int x, int y) { return mapping.ToCanvas({float(x), float(y)}); };
  auto fingerAt = [&](const SDL_TouchFingerEvent& f) {
    // SDL gives finger positions as fractions of the window, so its size is rebuilt from the
    // mapping: two bars plus the scaled canvas. A 640x1136 canvas in a 1280x1136 window has scale
    // 1 and offsetX 320, so the width is 1280; a finger at x 0.5 lands on 640, canvas x 320.
    Rect window{0, 0, mapping.offsetX * 2 + mapping.design.x * mapping.scale,
                mapping.offsetY * 2 + mapping.design.y * mapping.scale};
    return mapping.ToCanvas({f.x * window.width, f.y * window.height});
  };
  switch (event.type) {
    case SDL_QUIT: return true;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports touches as mouse events under SDL_TOUCH_MOUSEID; they are skipped here
      // because the finger events below already deliver them.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      mouseDown_ = true;
      input::PointerDown(mouseAt(event.button.x, event.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      input::MouseHover(mouseAt(event.motion.x, event.motion.y));
      if (mouseDown_) input::PointerMove(mouseAt(event.motion.x, event.motion.y));
      break;
    case SDL_MOUSEWHEEL:
      if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
      input::Wheel(mouseAt(event.wheel.mouseX, event.wheel.mouseY), WheelSteps(event.wheel));
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) input::MouseLeft();
      break;
    case SDL_MOUSEBUTTONUP:
      // A release counts only after a press seen here, so PointerUp for the mouse never comes
      // without its PointerDown.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      mouseDown_ = false;
      input::PointerUp(mouseAt(event.button.x, event.button.y));
      break;
    case SDL_FINGERDOWN: input::PointerDown(fingerAt(event.tfinger), PointerIdOf(event.tfinger.fingerId)); break;
    case SDL_FINGERMOTION: input::PointerMove(fingerAt(event.tfinger), PointerIdOf(event.tfinger.fingerId)); break;
    case SDL_FINGERUP: input::PointerUp(fingerAt(event.tfinger), PointerIdOf(event.tfinger.fingerId)); break;
    case SDL_TEXTINPUT: input::TextInput(event.text.text); break;
    case SDL_TEXTEDITING: input::TextComposition(event.edit.text); break;
    case SDL_TEXTEDITING_EXT:
      input::TextComposition(event.editExt.text ? event.editExt.text : "");
      // Freed only after the input call has returned, as that call reads the text.
      SDL_free(event.editExt.text);
      break;
    case SDL_KEYDOWN:
      if (auto key = KeyEventOf(event.key)) input::KeyDown(*key);
      break;
    default: break;
  }
  return false;
}

}  // namespace engine::sdl
