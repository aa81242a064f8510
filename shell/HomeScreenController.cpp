/*
 * Connects the home menu's buttons to screen switches and fades the menu in and out. Start walks a
 * route table and gives each assigned button a handler that passes its target's name to
 * OnSwitchScreenHandler. Hide starts the menu's fade, then polls its DoAnimation flag and reports
 * completion once that is clear.
 */
#include "shell/HomeScreenController.h"

#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Boot::Home {
namespace {

struct MenuRoute {
  // A member pointer rather than a button, so the table can be constexpr; Start applies it to the
  // actual _mainMenu.
  MainMenu::MenuButton* MainMenu::Controller::*button;
  const char* to;
};

constexpr MenuRoute kMenuRoutes[] = {
    {&MainMenu::Controller::NewsButton, "News"},     {&MainMenu::Controller::GalleryButton, "Gallery"},
    {&MainMenu::Controller::TicketButton, "Ticket"}, {&MainMenu::Controller::MusicButton, "Music"},
    {&MainMenu::Controller::SNSButton, "SNS"},       {&MainMenu::Controller::ColumnButton, "Column"},
    {&MainMenu::Controller::YoutubeButton, "Youtube"}, {&MainMenu::Controller::SystemButton, "System"},
    {&MainMenu::Controller::MovieButton, "Movie"},
};

constexpr double kHidePollMs = 5;

}  // namespace

void ScreenController::Start() {
  if (_mainMenu) {
    for (const auto& route : kMenuRoutes) {
      MainMenu::MenuButton* button = _mainMenu->*route.button;
      if (!button) continue;
      std::string to = route.to;
      button->OnClick = Guard([this, to] {
        if (to == "News") engine::log::Info("Clicked News");
        OnSwitchScreenHandler(to, "Home");
      });
    }
  }
  Screen::Controller::Start();
}

void ScreenController::Show(std::function<void()>) {
  if (_mainMenu) _mainMenu->Show({});
}

void ScreenController::Hide(std::function<void()> complete) {
  if (!_mainMenu) return;
  _mainMenu->Hide({});
  // A second Hide replaces a poll still waiting, and the earlier `complete` goes with it.
  _hidePoll.Cancel();
  // Started after the menu's Hide, because the first check comes at once and must see the
  // DoAnimation state Hide leaves.
  _hidePoll = engine::StartRepeating(
      kHidePollMs,
      [this, complete = std::move(complete)] {
        if (_mainMenu->DoAnimation) return;
        _hidePoll.Cancel();
        if (complete) complete();
      },
      engine::FirstTick::AtOnce, lifetime());
}

ENGINE_REGISTER_COMPONENT(ScreenController, "Boot.Home.ScreenController",
                          .Field("_mainMenu", &ScreenController::_mainMenu));

}  // namespace Tessera::Boot::Home
