// Full screen and back: the headless state, and an SDL window (SDL's dummy
// video driver) whose window manager is played by the test, its changes
// arriving as window events through the window's own event pump.
#include "platform/engine/headless_window.h"
#include "platform/sdl/sdl_display.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace engine::sdl {
namespace {

class FullscreenTest : public ::testing::Test {
 protected:
  void TearDown() override { engine::Window::uninstall(); }
  void Listen(engine::Window& window) {
    window.OnFullscreenChanged += [this](bool fullscreen) { events.push_back(fullscreen); };
  }
  tessera::testing::Harness h;
  std::vector<bool> events;
};

TEST_F(FullscreenTest, HeadlessFullScreenIsAStateWithItsEvents) {
  auto& window = engine::Window::install(std::make_unique<HeadlessWindow>());
  Listen(window);
  EXPECT_FALSE(window.IsFullscreen());
  window.SetFullscreen(true);
  EXPECT_TRUE(window.IsFullscreen());
  window.SetFullscreen(true);  // no change, no event
  window.ToggleFullscreen();
  EXPECT_FALSE(window.IsFullscreen());
  window.ToggleFullscreen();
  EXPECT_EQ(events, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(h.log().Count("window: full screen"), 2u);
  EXPECT_EQ(h.log().Count("window: windowed"), 1u);
}

TEST_F(FullscreenTest, AHandlerThatThrowsIsReportedAndTheStateStillChanges) {
  auto& window = engine::Window::install(std::make_unique<HeadlessWindow>());
  window.OnFullscreenChanged += [](bool) { throw std::runtime_error("handler broke"); };
  window.SetFullscreen(true);
  EXPECT_TRUE(window.IsFullscreen());
  EXPECT_TRUE(h.log().Contains("handler broke"));
}

class SdlFullscreenTest : public FullscreenTest {
 protected:
  void SetUp() override {
    window_ = std::make_unique<sdl::Window>("Tessera", 240, 426);
    mode_ = &window_->InstallWindowMode([this](SDL_Window*) { return manager; });
    Listen(*mode_);
  }
  void TearDown() override { window_.reset(); }

  // What SDL itself has.
  bool SdlSaysFullscreen() const { return SDL_GetWindowFlags(window_->sdlWindow()) & SDL_WINDOW_FULLSCREEN; }
  // The window manager changed something: a window event, read in the next pump.
  void WindowEvent() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    event.window.windowID = SDL_GetWindowID(window_->sdlWindow());
    SDL_PushEvent(&event);
    window_->PumpEvents();
  }

  // The app asks and the window manager does it.
  void AskedAndDone(bool fullscreen) {
    mode_->SetFullscreen(fullscreen);
    ManagerSets(fullscreen);
  }
  // The window manager changes it (or confirms a request).
  void ManagerSets(bool fullscreen) {
    manager = fullscreen;
    WindowEvent();
  }

  std::optional<bool> manager = false;  // the window manager's word; nullopt: none runs
  std::unique_ptr<sdl::Window> window_;
  WindowMode* mode_ = nullptr;
};

TEST_F(SdlFullscreenTest, TheAppAsksAndTheWindowManagerFollowsLater) {
  mode_->SetFullscreen(true);
  EXPECT_TRUE(mode_->IsFullscreen());
  EXPECT_TRUE(SdlSaysFullscreen());
  WindowEvent();  // the window manager has not acted yet: its word is the old state
  EXPECT_TRUE(mode_->IsFullscreen());
  ManagerSets(true);
  AskedAndDone(false);
  EXPECT_FALSE(SdlSaysFullscreen());
  EXPECT_EQ(events, (std::vector<bool>{true, false}));
}

TEST_F(SdlFullscreenTest, TheWindowManagerEndingOrStartingFullScreenIsSeenAndSdlFollows) {
  AskedAndDone(true);
  ManagerSets(false);  // the user left full screen through the window manager
  EXPECT_FALSE(mode_->IsFullscreen());
  EXPECT_FALSE(SdlSaysFullscreen());
  // SDL knows: asking again is not taken for a request already done.
  mode_->SetFullscreen(true);
  EXPECT_TRUE(SdlSaysFullscreen());
  ManagerSets(true);
  AskedAndDone(false);
  ManagerSets(true);  // and back to full screen by the window manager
  EXPECT_TRUE(mode_->IsFullscreen());
  EXPECT_TRUE(SdlSaysFullscreen());
  EXPECT_EQ(events, (std::vector<bool>{true, false, true, false, true}));
}

TEST_F(SdlFullscreenTest, WithoutAWindowManagerToAskSdlsOwnStateHolds) {
  manager = std::nullopt;
  mode_->SetFullscreen(true);
  WindowEvent();
  EXPECT_TRUE(mode_->IsFullscreen());
  mode_->ToggleFullscreen();
  WindowEvent();
  EXPECT_FALSE(mode_->IsFullscreen());
  EXPECT_EQ(events, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace engine::sdl
