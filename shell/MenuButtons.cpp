/*
 * Routes a tap on a home button to its OnClickHandler and registers the nine button classes under
 * the names the scene uses.
 */
#include "shell/MenuButtons.h"

#include "platform/engine/registry.h"
#include "shell/Fade.h"

namespace Tessera::Boot::Home::MainMenu {

// The nine classes add no Awake of their own, so this one wires them all; an override in a
// subclass would have to call it.
void MenuButton::Awake() { Shell::OnTap(*this, [this] { OnClickHandler(); }); }

ENGINE_REGISTER_COMPONENT(NewsButton, "Boot.Home.MainMenu.NewsButton", );
ENGINE_REGISTER_COMPONENT(GalleryButton, "Boot.Home.MainMenu.GalleryButton", );
ENGINE_REGISTER_COMPONENT(TicketButton, "Boot.Home.MainMenu.TicketButton", );
ENGINE_REGISTER_COMPONENT(MusicButton, "Boot.Home.MainMenu.MusicButton", );
ENGINE_REGISTER_COMPONENT(SNSButton, "Boot.Home.MainMenu.SNSButton", );
ENGINE_REGISTER_COMPONENT(ColumnButton, "Boot.Home.MainMenu.ColumnButton", );
ENGINE_REGISTER_COMPONENT(YoutubeButton, "Boot.Home.MainMenu.YoutubeButton", );
ENGINE_REGISTER_COMPONENT(SystemButton, "Boot.Home.MainMenu.SystemButton", );
ENGINE_REGISTER_COMPONENT(MovieButton, "Boot.Home.MainMenu.MovieButton", );

}  // namespace Tessera::Boot::Home::MainMenu
