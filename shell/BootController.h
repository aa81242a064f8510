#pragma once
// Boot.Controller: the root controller of the scene "Boot". It shows the
// cover, plays the start-up movie, fades the screen in and starts the app;
// once the app is initialised it shows the title, takes the first tap to the
// home menu over the menu movie, and switches between the home menu and the
// section screens by name.

#include "core/Controller.h"
#include "platform/engine/ui/screen_fade.h"
#include "shell/BackgroundImageController.h"
#include "shell/BackgroundMovieController.h"
#include "shell/CoverController.h"
#include "shell/HomeScreenController.h"
#include "shell/SectionScreen.h"
#include "shell/TitleController.h"

#include <functional>
#include <string>

namespace Tessera::Boot {

class Controller : public Scene::Controller {
 public:
  // Scene fields. A section that is not in the scene is null; its home
  // button then only says so in the log.
  BackgroundMovie::Controller* _backgroundMovie = nullptr;
  Home::ScreenController* _homeController = nullptr;
  SectionScreen* _newsController = nullptr;
  SectionScreen* _columnScreenController = nullptr;
  SectionScreen* _snsScreenController = nullptr;
  SectionScreen* _galleryScreenController = nullptr;
  SectionScreen* _musicsScreenController = nullptr;
  SectionScreen* _ticketScreenController = nullptr;
  SectionScreen* _systemsScreenController = nullptr;
  SectionScreen* _movieScreenController = nullptr;
  engine::ScreenFade* _fade = nullptr;
  Cover::Controller* _coverController = nullptr;
  Title::Controller* _titleController = nullptr;
  BackgroundImage::Controller* _backgroundImage = nullptr;

  // True from the first time the app reported it is initialised.
  static inline bool IsInitialized = false;

 protected:
  void Start() override;

 private:
  using Done = std::function<void()>;

  // False (with one error line) when the scene lacks an element the boot needs.
  bool HasSceneElements() const;

  void LoadData();
  void OnAppInitialized();
  void OnTitleTap();
  void SwitchScreen(const std::string& to, const std::string& from);
  void BackToHome(SectionScreen& section);
  // The menu movie; `done` at its first picture, or at once when it cannot
  // be played (the still background then stays behind the home menu).
  void PlayMenuMovie(Done done);
  void ShowHome();

  bool _menuMovieFailed = false;
};

}  // namespace Tessera::Boot
