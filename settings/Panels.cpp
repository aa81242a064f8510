/*
 * Gives the settings screen's small views the little they do beyond being shown and hidden, and
 * registers them with the engine under their scene names. The loading icon clears its image in
 * Awake and then checks in Update whether its animation plays; the bottom bar waits for the app to
 * be initialised before it takes over the app's name.
 */
#include "settings/Panels.h"

#include "core/App.h"
#include "core/ConfigProvider.h"
#include "platform/engine/registry.h"

namespace Tessera::Systems {

namespace CoverView::LoadingIcon {

void Controller::Awake() {
  _image = node().GetComponent<engine::Image>();
  _icon = node().GetComponent<engine::AnimatedImage>();
  if (_image && _icon) _image->color.a = 0;
}

void Controller::Update(float) {
  // The alpha is its own flag: once it is 1 this test fails, so the image is not hidden again when
  // the animation stops.
  if (_image && _icon && _image->color.a == 0 && _icon->IsPlaying()) _image->color.a = 1;
}

}  // namespace CoverView::LoadingIcon

namespace BottomMenu {

// The configuration is loaded by the init chain, after the scene has started.
void Controller::Start() {
  if (_appName)
    WaitForCondition([] { return App::Initialized(); }, Guard([this] { _appName->text = ConfigProvider::app().Name; }),
                     10);
  ShownView::Start();
}

}  // namespace BottomMenu

ENGINE_REGISTER_COMPONENT(CoverView::Controller, "Systems.CoverView.Controller", );
ENGINE_REGISTER_COMPONENT(CoverView::Background::Controller, "Systems.CoverView.Background.Controller", );
ENGINE_REGISTER_COMPONENT(CoverView::LoadingIcon::Controller, "Systems.CoverView.LoadingIcon.Controller", );
ENGINE_REGISTER_COMPONENT(BottomMenu::Controller, "Systems.BottomMenu.Controller",
                          .Field("_appName", &BottomMenu::Controller::_appName));
ENGINE_REGISTER_COMPONENT(BackButton::Controller, "Systems.BackButton.Controller", );

}  // namespace Tessera::Systems
