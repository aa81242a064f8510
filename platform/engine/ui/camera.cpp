/*
 * Walks from a node to the root looking for a disabled Camera, testing only its enabled flag, and
 * registers Camera's fields by name.
 */
#include "platform/engine/ui/camera.h"

#include "platform/engine/registry.h"

namespace engine {

bool CamerasOn(const Node& node) {
  for (const Node* n = &node; n; n = n->parent())
    if (auto* camera = n->GetComponent<Camera>(); camera && !camera->enabled()) return false;
  return true;
}

ENGINE_REGISTER_COMPONENT(Camera, "Camera",
                          .Field("depth", &Camera::depth).Field("backgroundColor", &Camera::backgroundColor));

}  // namespace engine
