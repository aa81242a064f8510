#pragma once
// The small views of the settings screen that are only shown and hidden: the
// cover over a loading policy view (its backdrop and loading icon), the bottom
// bar and the back button.

#include "core/BaseBehaviour.h"
#include "platform/engine/media/animated_image.h"
#include "shell/ShareBackButton.h"

namespace Tessera::Systems {

// Show() activates the node, Hide() deactivates it.
template <typename Base>
class Shown : public Base {
 public:
  void Show() { this->node().SetActive(true); }
  void Hide() { this->node().SetActive(false); }
};
using ShownView = Shown<BaseBehaviour>;

namespace CoverView {
class Controller : public ShownView {};

namespace Background {
class Controller : public ShownView {};
}  // namespace Background

namespace LoadingIcon {
// The icon's image stays transparent until its animation plays, so the
// plain rectangle of an image without picture never shows.
class Controller : public ShownView {
 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;

 private:
  engine::Image* _image = nullptr;
  engine::AnimatedImage* _icon = nullptr;
};
}  // namespace LoadingIcon
}  // namespace CoverView

namespace BottomMenu {
// The bar along the bottom edge; it shows the app's name.
class Controller : public ShownView {
 public:
  // Scene field.
  engine::Text* _appName = nullptr;

 protected:
  void Start() override;
};
}  // namespace BottomMenu

namespace BackButton {
class Controller : public Shown<Share::BackButton> {};
}  // namespace BackButton

}  // namespace Tessera::Systems
