/*
 * Fades the home menu in and out and switches its touch handling along with it. Awake binds the
 * fade that the other methods rely on, and Start leaves the menu untouchable until Show. The
 * buttons are only registered here, as scene fields.
 */
#include "shell/HomeMainMenu.h"

#include "platform/engine/registry.h"

namespace Tessera::Boot::Home::MainMenu {

void Controller::Awake() { _fade.Bind(*this, DoAnimation); }

void Controller::Start() {
  _fade.SetInteractive(false);
  Tessera::Controller::Start();
}

void Controller::Show(std::function<void()> complete) {
  // Buttons react from the start of the fade in, not from its end.
  _fade.SetInteractive(true);
  _fade.To(1, std::move(complete));
}

void Controller::Hide(std::function<void()> complete) {
  // Touches stop before the fade out begins, so a second tap cannot choose another screen while
  // the menu is leaving.
  _fade.SetInteractive(false);
  _fade.To(0, std::move(complete));
}

ENGINE_REGISTER_COMPONENT(Controller, "Boot.Home.MainMenu.Controller",
                          .Field("NewsButton", &Controller::NewsButton)
                              .Field("GalleryButton", &Controller::GalleryButton)
                              .Field("TicketButton", &Controller::TicketButton)
                              .Field("MusicButton", &Controller::MusicButton)
                              .Field("SNSButton", &Controller::SNSButton)
                              .Field("ColumnButton", &Controller::ColumnButton)
                              .Field("YoutubeButton", &Controller::YoutubeButton)
                              .Field("SystemButton", &Controller::SystemButton)
                              .Field("MovieButton", &Controller::MovieButton));

}  // namespace Tessera::Boot::Home::MainMenu
