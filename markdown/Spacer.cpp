/*
 * Registers the spacer component under its scene name, without scene fields.
 */
#include "markdown/Spacer.h"

#include "platform/engine/registry.h"

namespace Tessera::Markdown {

ENGINE_REGISTER_COMPONENT(Spacer, "Markdown.Spacer", );

}  // namespace Tessera::Markdown
