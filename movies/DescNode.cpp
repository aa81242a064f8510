/*
 * Checks each frame whether the text or its width has changed, measures anew if so, and sets the
 * node's height from the result. No caller has to ask for a new height after SetText.
 */
#include "movies/DescNode.h"

#include "movies/MovieFiles.h"
#include "movies/Parts.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui/text_layout.h"

namespace Tessera::Movies::PageView::ScrollView::DescNode {

void Controller::Awake() { _text = FindPart<engine::Text>(*this, "Text"); }

void Controller::SetText(const std::string& body) {
  // The limit counts bytes: at three bytes a character, Japanese text is cut after about 1333
  // characters.
  if (_text) _text->text = ClippedText(body, kMaxTextBytes);
}

void Controller::Update(float) {
  if (!_text) return;
  const float width = _text->node().localRect().width;
  // Measured again only when the text or its width changed.
  if (_text->text != _measuredText || width != _measuredWidth) {
    _measuredText = _text->text;
    // Starts at -1, so the first Update measures even an empty text.
    _measuredWidth = width;
    _textHeight = engine::PreferredHeight(*_text, width);
  }
  node().rect.sizeDelta.y = _textHeight + kMargin;
}

ENGINE_REGISTER_COMPONENT(Controller, "Tessera.Movies.PageView.ScrollView.DescNode.Controller", );

}  // namespace Tessera::Movies::PageView::ScrollView::DescNode
