#pragma once
// PageView.ScrollView.DescNode.Controller: the movie's description on the
// page. Its height follows its "Text": the text's height plus 40.

#include "core/BaseBehaviour.h"
#include "platform/engine/ui/graphics.h"

#include <string>

namespace Tessera::Movies::PageView::ScrollView::DescNode {

class Controller : public BaseBehaviour {
 public:
  static constexpr float kMargin = 40;
  // Longer descriptions are cut.
  static constexpr size_t kMaxTextBytes = 4000;

  void SetText(const std::string& body);

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;

 private:
  engine::Text* _text = nullptr;
  // The text and width the height was measured for.
  std::string _measuredText;
  float _measuredWidth = -1;
  float _textHeight = 0;
};

}  // namespace Tessera::Movies::PageView::ScrollView::DescNode
