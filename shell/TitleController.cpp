/*
 * Ties the title screen to its movie and start button: the movie's end shows the button, and the
 * button's tap raises OnTapToStartClick. Awake binds the fade that Start, Show and Hide then use.
 */
#include "shell/TitleController.h"

#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Boot::Title {

void Controller::Awake() { _fade.Bind(*this, DoAnimation); }

void Controller::Start() {
  _fade.SetInteractive(false);
  if (_backgroundMovie && _tapToStartButton)
    _backgroundMovie->OnEnd = Guard([this] {
      _tapToStartButton->Show([] { engine::log::Info("start button showed"); });
    });
  if (_tapToStartButton) {
    // Uses the button's own fade, which its Awake binds, so that Awake has to come before this
    // Start.
    _tapToStartButton->Hide({});
    // The button drops this handler after its first tap, and it is assigned only here, so further
    // taps raise nothing.
    _tapToStartButton->OnClick = Guard([this] { OnTapToStartClickHandler(); });
  }
  Screen::Controller::Start();
}

void Controller::Show(std::function<void()> complete) {
  if (_versionValue) _versionValue->SetValue(kVersionValue);
  _fade.SetInteractive(true);
  _fade.To(1, std::move(complete));
}

void Controller::Hide(std::function<void()> complete) {
  _fade.To(0, std::move(complete));
  node().SetActive(false);
  _fade.SetInteractive(false);
}

ENGINE_REGISTER_COMPONENT(Controller, "Boot.Title.Controller",
                          .Field("_backgroundMovie", &Controller::_backgroundMovie)
                              .Field("_versionTitle", &Controller::_versionTitle)
                              .Field("_versionValue", &Controller::_versionValue)
                              .Field("_tapToStartButton", &Controller::_tapToStartButton));

}  // namespace Tessera::Boot::Title
