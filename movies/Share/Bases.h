#pragma once
// The shared controller bases of the movie section. Share.Scene.Controller
// reaches the boot scene's cover, music source and back sound;
// Share.Screen.Controller is a section screen with nothing added.

#include "core/Controller.h"
#include "platform/engine/media/audio_source.h"
#include "platform/engine/ui/graphics.h"
#include "shell/SectionScreen.h"

namespace Tessera::Share {

namespace Scene {
class Controller : public Tessera::Scene::Controller {
 public:
  // "/Canvas/Cover", "/Canvas/BGM" and "/Canvas/BackSE" of the running scene;
  // null when the scene has none.
  static engine::Image* GetCoverImage();
  static engine::AudioSource* GetBgmSource();
  static engine::AudioSource* GetBackSound();
};
}  // namespace Scene

namespace Screen {
class Controller : public Boot::SectionScreen {};
}  // namespace Screen

}  // namespace Tessera::Share
