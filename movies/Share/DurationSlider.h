#pragma once
// Share.Cover.DurationSlider: the seek slider of a movie cover. While a
// finger is on it, playback does not move it.

#include "core/BaseBehaviour.h"
#include "platform/engine/ui/slider.h"

namespace Tessera::Share::Cover::DurationSlider {

class Controller : public BaseBehaviour {
 public:
  engine::Event<> OnPotentialDrag;  // pressed
  engine::Event<> OnEndDrag;
  engine::Event<> OnMove;
  // OnClick (of the base): tapped without a drag, at the value tapped.

  // The value as a fraction 0..1.
  float Value() const;
  // Moves the slider, only while playback may move it.
  void Follow(float fraction);
  bool IsAllowUpdate() const { return _isAllowUpdate; }
  void SetAllowUpdate(bool allow) { _isAllowUpdate = allow; }
  void Show() { node().SetActive(true); }
  void Hide() { node().SetActive(false); }

 protected:
  void Awake() override;

 private:
  engine::Slider* _slider = nullptr;
  bool _isAllowUpdate = true;
};

}  // namespace Tessera::Share::Cover::DurationSlider
