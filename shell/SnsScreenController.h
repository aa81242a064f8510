#pragma once
// Boot.SNS.ScreenController: the SNS section, one link to the artist's page
// on the social network. Once shown it claims the back action: Escape goes
// home as its back button does.

#include "shell/Fade.h"
#include "shell/SectionScreen.h"
#include "shell/ShareBackButton.h"
#include "shell/SnsList.h"

namespace Tessera::Boot::SNS {

class ScreenController : public SectionScreen {
 public:
  bool DoAnimation = false;

  // Scene fields.
  SNSList::Controller* _SNSListController = nullptr;
  Share::BackButton* _backButton = nullptr;

  // Under the loading overlay: back at the stored position, faded in.
  void Show(std::function<void()> complete) override;
  void Hide(std::function<void()> complete) override;
  void OnBackButton();

 protected:
  void Awake() override;
  // Stores the designed position, then parks the screen.
  void Start() override;

 private:
  void OpenLink();

  Shell::GroupFade _fade;
  engine::Vec3 _screenPosition;
  // From the end of Show until the user leaves.
  bool _shown = false;
};

}  // namespace Tessera::Boot::SNS
