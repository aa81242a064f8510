#pragma once
// The nine buttons of the home menu. Each is a class of its own so the
// scene names what it is; a tap raises OnClick.

#include "core/BaseBehaviour.h"

namespace Tessera::Boot::Home::MainMenu {

class MenuButton : public BaseBehaviour {
 protected:
  void Awake() override;
};

class NewsButton final : public MenuButton {};
class GalleryButton final : public MenuButton {};
class TicketButton final : public MenuButton {};
class MusicButton final : public MenuButton {};
class SNSButton final : public MenuButton {};
class ColumnButton final : public MenuButton {};
class YoutubeButton final : public MenuButton {};
class SystemButton final : public MenuButton {};
class MovieButton final : public MenuButton {};

}  // namespace Tessera::Boot::Home::MainMenu
