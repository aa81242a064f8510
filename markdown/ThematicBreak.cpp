/*
 * Registers the rule component under its scene name, without scene fields.
 */
#include "markdown/ThematicBreak.h"

#include "platform/engine/registry.h"

namespace Tessera::Markdown {

ENGINE_REGISTER_COMPONENT(ThematicBreak, "Markdown.ThematicBreak", );

}  // namespace Tessera::Markdown
