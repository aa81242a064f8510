/*
 * Wires a tap to OnClickHandler, which looks up the back sound by its scene path on each call,
 * plays it and raises OnClick.
 */
#include "shell/ShareBackButton.h"

#include "platform/engine/engine.h"
#include "platform/engine/media/audio_source.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "shell/Fade.h"

namespace Tessera::Share {

void BackButton::Awake() { Shell::OnTap(*this, [this] { OnClickHandler(); }); }

void BackButton::OnClickHandler() {
  if (!OnClick) return;
  // A scene without the sound still gets its click.
  if (engine::Node* sound = engine::Engine::the().scene().Find("/Canvas/BackSE"))
    if (auto* source = sound->GetComponent<engine::AudioSource>()) source->Play();
  OnClick();
}

ENGINE_REGISTER_COMPONENT(BackButton, "Share.BackButton", );

}  // namespace Tessera::Share
