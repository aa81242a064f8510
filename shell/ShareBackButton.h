#pragma once
// Share.BackButton: the back button of the section headers. A tap plays the
// scene's back sound ("/Canvas/BackSE") and raises OnClick.

#include "core/BaseBehaviour.h"

namespace Tessera::Share {

class BackButton : public BaseBehaviour {
 public:
  // With a handler assigned: plays the back sound when the scene has one, then raises OnClick.
  void OnClickHandler();

 protected:
  void Awake() override;
};

}  // namespace Tessera::Share
