#pragma once
// Boot.Title.Controller: the title screen over the title movie, with the
// version and the tap-to-start button.

#include "core/Controller.h"
#include "shell/BackgroundMovieController.h"
#include "shell/Fade.h"
#include "shell/TapToStartButton.h"
#include "shell/VersionTexts.h"

#include <functional>

namespace Tessera::Boot::Title {

// The app version and build number the title shows.
inline constexpr const char* kVersionValue = "2.0.4\n224";

class Controller : public Screen::Controller {
 public:
  bool DoAnimation = false;
  engine::Event<> OnTapToStartClick;

  // Scene fields.
  BackgroundMovie::Controller* _backgroundMovie = nullptr;
  VersionTitle::Controller* _versionTitle = nullptr;
  VersionValue::Controller* _versionValue = nullptr;
  TapToStartButton::Controller* _tapToStartButton = nullptr;

  // Sets the version, fades in and is interactive at once; `complete` at the end of the fade.
  void Show(std::function<void()> complete);
  // Deactivated and non-interactive at once; `complete` when the fade out ends.
  void Hide(std::function<void()> complete);
  void OnTapToStartClickHandler() { OnTapToStartClick(); }

 protected:
  void Awake() override;
  // Non-interactive; the tap-to-start button hidden until a movie of the
  // layer ends (the start-up movie first).
  void Start() override;

 private:
  Shell::GroupFade _fade;
};

}  // namespace Tessera::Boot::Title
