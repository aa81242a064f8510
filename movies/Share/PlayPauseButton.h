#pragma once
// Share.Cover.PlayPauseButton: the cover's middle button. Its icons (play,
// pause, loading) and its touch area are children that only show and hide;
// a tap on the touch area raises OnClick while the button is enabled.

#include "core/BaseBehaviour.h"

namespace Tessera::Share::Cover::PlayPauseButton {

// What the four parts share: shown means active.
class Part : public BaseBehaviour {
 public:
  void Show() { node().SetActive(true); }
  void Hide() { node().SetActive(false); }
};

namespace PlayIcon {
class Controller final : public Part {};
}  // namespace PlayIcon
namespace PauseIcon {
class Controller final : public Part {};
}  // namespace PauseIcon
namespace LoadingIcon {
class Controller final : public Part {};
}  // namespace LoadingIcon
namespace TouchArea {
class Controller final : public Part {};
}  // namespace TouchArea

class Controller : public BaseBehaviour {
 public:
  // Each state applies once the button has started.
  void SetPlayingState();
  void SetPauseState();
  void SetLoadingState();
  void Show() { node().SetActive(true); }
  void Hide() { node().SetActive(false); }
  bool IsButtonEnabled() const { return _isButtonEnabled; }

 protected:
  void Start() override;

 private:
  void Apply(bool play, bool pause, bool loading, bool touch, bool enabled);

  bool _isButtonEnabled = true;
  PlayIcon::Controller* _playIcon = nullptr;
  PauseIcon::Controller* _pauseIcon = nullptr;
  LoadingIcon::Controller* _loadingIcon = nullptr;
  TouchArea::Controller* _touchArea = nullptr;
};

}  // namespace Tessera::Share::Cover::PlayPauseButton
