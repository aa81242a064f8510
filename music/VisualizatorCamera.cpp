/*
 * Shows or hides the spectrum layer through its camera and gives the bars a function to fetch
 * their spectrum from. A missing camera is logged once in Awake; after that Show has no effect and
 * IsOn stays false.
 */
#include "music/VisualizatorCamera.h"

#include "music/Manager.h"
#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Musics::VisualizatorCamera {

void Controller::Awake() {
  _camera = node().GetComponent<engine::Camera>();
  if (!_camera) engine::log::Error("\"{}\" has no Camera to switch", node().Path());
  if (_visualiser) _visualiser->source = [] { return Sound::Manager::GetSpectrums(); };
  // Must follow the camera lookup: with _camera still null, Hide would leave the camera as it was.
  Hide();
}

void Controller::Show() {
  if (_camera) _camera->SetOn(true);
}

void Controller::Hide() {
  if (_camera) _camera->SetOn(false);
  if (_visualiser) _visualiser->Clear();
}

bool Controller::IsOn() const { return _camera && _camera->IsOn(); }

}  // namespace Tessera::Musics::VisualizatorCamera

namespace Tessera::Musics {
ENGINE_REGISTER_COMPONENT(VisualizatorCamera::Controller, "Musics.VisualizatorCamera.Controller",
                          .Field("_visualiser", &VisualizatorCamera::Controller::_visualiser));
}  // namespace Tessera::Musics
