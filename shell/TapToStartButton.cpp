/*
 * Fades the start button in and out, pulses its label and passes on one tap. The pulse changes the
 * label's own alpha, apart from the group fade.
 */
#include "shell/TapToStartButton.h"

#include "platform/engine/registry.h"

#include <cmath>
#include <numbers>

namespace Tessera::Boot::Title::TapToStartButton {
namespace {

constexpr float kPulsePeriodSeconds = 2.0f;
constexpr float kPulseLowestAlpha = 0.45f;

}  // namespace

void Controller::Awake() {
  _fade.Bind(*this, DoAnimation);
  _tapSound = node().GetComponent<engine::AudioSource>();
  Shell::OnTap(*this, [this] { OnClickHandler(); });
}

void Controller::Show(std::function<void()> complete) {
  _fade.SetInteractive(true);
  _fade.To(1, std::move(complete));
}

void Controller::Hide(std::function<void()> complete) {
  _fade.SetInteractive(false);
  _fade.To(0, std::move(complete));
}

void Controller::OnClickHandler() {
  if (!OnClick) return;
  if (_tapSound) _tapSound->Play();
  OnClick();
  // Until a new handler is assigned, later taps stop at the check above, without sound or event.
  OnClick = nullptr;
}

void Controller::Update(float deltaSeconds) {
  if (!_label) return;
  // Wrapped to one period, so the sum stays small and keeps its float precision.
  _pulseSeconds = std::fmod(_pulseSeconds + deltaSeconds, kPulsePeriodSeconds);
  // At 0 s the wave is 1 and alpha 1; at 0.5 s, 0.5 and 0.725; at 1 s, 0 and 0.45.
  float wave = 0.5f + 0.5f * std::cos(2 * std::numbers::pi_v<float> * _pulseSeconds / kPulsePeriodSeconds);
  _label->color.a = kPulseLowestAlpha + (1 - kPulseLowestAlpha) * wave;
}

ENGINE_REGISTER_COMPONENT(Controller, "Boot.Title.TapToStartButton.Controller", .Field("_label", &Controller::_label));

}  // namespace Tessera::Boot::Title::TapToStartButton
