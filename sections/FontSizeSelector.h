#pragma once
// FontSizeSelector: the reader's pair of text-size buttons (A− and A+). While
// hidden it is transparent and lets every tap through to what lies below.

#include "core/BaseBehaviour.h"
#include "platform/engine/event.h"

namespace Tessera {

class FontSizeSelector : public BaseBehaviour {
 public:
  engine::Event<> OnClickUp;
  engine::Event<> OnClickDown;

  // Scene fields: the nodes of the two buttons.
  engine::Node* _upButton = nullptr;
  engine::Node* _downButton = nullptr;

  void OnClickUpHandler() { OnClickUp(); }
  void OnClickDownHandler() { OnClickDown(); }
  void Show() { SetShown(true); }
  void Hide() { SetShown(false); }
  bool IsShown() const;

 protected:
  void Awake() override;

 private:
  void SetShown(bool shown);

  engine::CanvasGroup* _group = nullptr;
};

}  // namespace Tessera
