/*
 * Puts the node's canvas, if it has one, on a fixed sorting layer and order before the base start.
 */
#include "core/ParticleSortingLayer.h"

#include "platform/engine/registry.h"

namespace Tessera {

void ParticleSortingLayer::Start() {
  if (auto* canvas = node().GetComponent<engine::Canvas>()) {
    canvas->sortingLayer = "foreground";
    canvas->sortingOrder = 2;
  }
  BaseBehaviour::Start();
}

ENGINE_REGISTER_COMPONENT(ParticleSortingLayer, "ParticleSortingLayer");

}  // namespace Tessera
