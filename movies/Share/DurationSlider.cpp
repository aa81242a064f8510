#include "movies/Share/DurationSlider.h"

#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Share::Cover::DurationSlider {

void Controller::Awake() {
  _slider = node().GetComponent<engine::Slider>();
  if (!_slider) {
    engine::log::Error("\"{}\" has no Slider", node().Path());
    return;
  }
  _slider->onPointerDown += Guard([this] {
    _isAllowUpdate = false;
    OnPotentialDrag();
  });
  _slider->onEndDrag += Guard([this] {
    _isAllowUpdate = true;
    OnEndDrag();
  });
  _slider->onDrag += Guard([this] { OnMove(); });
  // A tap ends the press as well; on a downloaded movie nothing else would
  // let playback move the slider again.
  _slider->onClick += Guard([this] {
    _isAllowUpdate = true;
    OnClick();
  });
}

float Controller::Value() const { return _slider ? _slider->normalizedValue() : 0; }

void Controller::Follow(float fraction) {
  if (_slider && _isAllowUpdate) _slider->SetNormalizedValue(fraction);
}

ENGINE_REGISTER_COMPONENT(Controller, "Share.Cover.DurationSlider.Controller", );

}  // namespace Tessera::Share::Cover::DurationSlider
