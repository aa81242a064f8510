#pragma once
// Markdown.Paragraph, Markdown.Heading and Markdown.ListItem: the wrapped text
// nodes of an article. A tap on link text opens the link.

#include "markdown/WrapText.h"
#include "platform/engine/input.h"

namespace Tessera::Markdown {

class Paragraph : public WrapText, public engine::PointerHandler {
 public:
  float GetHeight() const { return Height(); }

  void OnTap(engine::Vec2 canvasPos) override;
};

class Heading : public Paragraph {};

class ListItem : public Paragraph {};

}  // namespace Tessera::Markdown
