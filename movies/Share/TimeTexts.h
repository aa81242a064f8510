#pragma once
// Share.Cover.ElapsedTime and Share.Cover.RemainingTime: the two times beside
// a cover's seek slider, "mm:ss" in the Text of their node.

#include "core/UI/Text.h"
#include "platform/engine/ui/graphics.h"

namespace Tessera::Share::Cover {

// What the two share: the Text they write to.
class TimeLabel : public TimeText {
 public:
  void SetSeconds(double seconds);
  void Show() { node().SetActive(true); }
  void Hide() { node().SetActive(false); }

 protected:
  void Awake() override;

 private:
  engine::Text* _text = nullptr;
};

namespace ElapsedTime {
class Controller final : public TimeLabel {};
}  // namespace ElapsedTime
namespace RemainingTime {
class Controller final : public TimeLabel {};
}  // namespace RemainingTime

}  // namespace Tessera::Share::Cover
