#pragma once
// Share.Cover.Controller: the controls laid over a movie, the base of every
// movie cover: a play/pause button, a seek slider and the elapsed and
// remaining times. A tap on the cover shows it; with no further touch it
// fades out 1.5 s later. Fades move the alpha by 0.25 every 10 ms.

#include "core/BaseBehaviour.h"
#include "movies/Share/DurationSlider.h"
#include "movies/Share/PlayPauseButton.h"
#include "movies/Share/TimeTexts.h"
#include "movies/SteppedFade.h"

#include <functional>

namespace Tessera::Share::Cover {

class Controller : public BaseBehaviour {
 public:
  static constexpr double kAutoHideMs = 1500;

  // Fully faded in.
  bool IsShowed = false;
  engine::Event<> OnPlayPauseClick;
  engine::Event<> OnDurationSliderEndDrag;
  engine::Event<> OnDurationSliderClick;

  // Shows the parts; fades in unless shown or fading in already.
  void Show(bool fade);
  // Cancels the auto-hide and fades out, hiding the parts at the end.
  void Hide();
  // Hide() 1500 ms from now, replacing a pending one.
  void BeginHideTimer();
  void DisposeHideTimer();

  void SetPlayingState();
  void SetPauseState();
  virtual void SetLoadingState();
  virtual void ChangeButtonAtShow();
  virtual void ChangeButtonAtHide();

  // The slider to the playback position (unless a finger holds it) and the
  // times from the slider's value.
  void UpdateVideoInfo(float seekBarValue, float durationMilliseconds);
  float GetDurationSliderValue() const;
  bool IsDurationSliderAllowUpdate() const;
  void IsDurationSliderAllowUpdate(bool allow);
  bool GetIsShowed() const { return IsShowed; }

  // Whether taps on the cover and its buttons count (the full-screen view
  // turns them off while it moves the cover).
  void SetInteractable(bool interactable) { _fade.SetInteractable(interactable); }

  // A one-shot main-loop timer.
  static engine::TimerHandle Delay(double milliseconds, std::function<void()> callback);

 protected:
  void Awake() override;
  // Finds the parts, wires them and hides them; subclasses call it at the
  // end of their own start step.
  void Start() override;

  Movies::SteppedFade _fade;
  DurationSlider::Controller* _durationSlider = nullptr;
  ElapsedTime::Controller* _elapsedTime = nullptr;
  RemainingTime::Controller* _remainingTime = nullptr;
  PlayPauseButton::Controller* _playPauseButton = nullptr;

 private:
  void ShowBaseParts(bool shown);

  engine::TimerHandle _hideTimerDisposable;
};

}  // namespace Tessera::Share::Cover
