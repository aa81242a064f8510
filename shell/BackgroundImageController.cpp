/*
 * Registers the still background's component under its scene name.
 */
#include "shell/BackgroundImageController.h"

#include "platform/engine/registry.h"

namespace Tessera::BackgroundImage {

ENGINE_REGISTER_COMPONENT(Controller, "BackgroundImage.Controller", );

}  // namespace Tessera::BackgroundImage
