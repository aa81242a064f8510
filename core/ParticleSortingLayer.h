#pragma once
// Puts the canvas of its node on the "foreground" sorting layer, order 2, so
// that effects drawn there stay above the screens.

#include "core/BaseBehaviour.h"

namespace Tessera {

class ParticleSortingLayer : public BaseBehaviour {
 protected:
  void Start() override;
};

}  // namespace Tessera
