#pragma once
// Boot.Title.TapToStartButton.Controller: "TAP TO START", pulsing gently
// while shown. Only its first tap has an effect.

#include "core/BaseBehaviour.h"
#include "platform/engine/media/audio_source.h"
#include "shell/Fade.h"

#include <functional>

namespace Tessera::Boot::Title::TapToStartButton {

class Controller : public BaseBehaviour {
 public:
  bool DoAnimation = false;
  // Scene field: the label that pulses.
  engine::Text* _label = nullptr;

  // Fade in and become interactive / fade out and become non-interactive.
  void Show(std::function<void()> complete);
  void Hide(std::function<void()> complete);
  // With a handler assigned: plays the tap sound, raises OnClick and clears
  // the handler.
  void OnClickHandler();

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;

 private:
  Shell::GroupFade _fade;
  engine::AudioSource* _tapSound = nullptr;
  float _pulseSeconds = 0;
};

}  // namespace Tessera::Boot::Title::TapToStartButton
