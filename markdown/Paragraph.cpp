/*
 * Opens the link a tap on a paragraph hits, if any, and registers the paragraph, heading and list
 * item components.
 */
#include "markdown/Paragraph.h"

#include "platform/engine/registry.h"

namespace Tessera::Markdown {

void Paragraph::OnTap(engine::Vec2 canvasPos) {
  if (auto href = LinkAt(canvasPos)) OpenLink(*href);
}

ENGINE_REGISTER_COMPONENT(Paragraph, "Markdown.Paragraph", );
ENGINE_REGISTER_COMPONENT(Heading, "Markdown.Heading", );
ENGINE_REGISTER_COMPONENT(ListItem, "Markdown.ListItem", );

}  // namespace Tessera::Markdown
