#include "settings/Panels.h"

#include "core/App.h"
#include "core/ConfigProvider.h"
#include "platform/engine/media/animated_image.h"
#include "platform/engine/registry.h"

namespace Tessera::Systems {

namespace CoverView::LoadingIcon {

void Controller::Start() {
  auto* image = node().GetComponent<engine::Image>();
  auto* icon = node().GetComponent<engine::AnimatedImage>();
  if (image && icon) {
    image->color.a = 0;
    WaitForCondition([icon] { return icon->IsPlaying(); }, Guard([image] { image->color.a = 1; }), 10);
  }
  ShownView::Start();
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
