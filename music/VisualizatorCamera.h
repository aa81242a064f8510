#pragma once
// The layer behind the player view that shows the spectrum bars, switched
// on and off as a camera: while it is off nothing of it is drawn and the bars
// read no spectrum.

#include "core/BaseBehaviour.h"
#include "platform/engine/media/spectrum_visualiser.h"
#include "platform/engine/ui/camera.h"

namespace Tessera::Musics::VisualizatorCamera {

class Controller : public BaseBehaviour {
 public:
  // Scene field: the bars, fed from the sound manager's spectrum.
  engine::SpectrumVisualiser* _visualiser = nullptr;

  void Show();
  // Off; the bars start from nothing when it comes on again.
  void Hide();
  bool IsOn() const;

 protected:
  void Awake() override;

 private:
  engine::Camera* _camera = nullptr;
};

}  // namespace Tessera::Musics::VisualizatorCamera
