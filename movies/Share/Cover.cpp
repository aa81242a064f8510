/*
 * Shows and hides the controls over a movie and keeps the slider and times in step with playback.
 * A tap fades the cover in and starts a timer that hides it; touching a control restarts that
 * timer. IsShowed changes only when a fade ends, so during a fade the code goes by the fade's
 * direction and alpha. Start finds the parts, and until then the calls that use them do nothing.
 */
#include "movies/Share/Cover.h"

#include "movies/Parts.h"
#include "platform/engine/registry.h"
#include "shell/Fade.h"

namespace Tessera::Share::Cover {

void Controller::Awake() {
  _fade.Bind(*this);
  Shell::OnTap(*this, [this] {
    Show(true);
    BeginHideTimer();
  });
}

void Controller::Start() {
  _durationSlider = Movies::FindPart<DurationSlider::Controller>(*this, "DurationSlider");
  _elapsedTime = Movies::FindPart<ElapsedTime::Controller>(*this, "ElapsedTime");
  _remainingTime = Movies::FindPart<RemainingTime::Controller>(*this, "RemainingTime");
  _playPauseButton = Movies::FindPart<PlayPauseButton::Controller>(*this, "PlayPauseButton");
  if (_playPauseButton)
    _playPauseButton->OnClick = Guard([this] {
      // The timer restarts after the listeners have run, so it is pending whatever they did to it.
      // The slider handlers below do the reverse, which lets a listener cancel it.
      OnPlayPauseClick();
      BeginHideTimer();
    });
  if (_durationSlider) {
    _durationSlider->OnPotentialDrag = Guard([this] { BeginHideTimer(); });
    _durationSlider->OnEndDrag = Guard([this] {
      BeginHideTimer();
      OnDurationSliderEndDrag();
    });
    _durationSlider->OnClick = Guard([this] {
      BeginHideTimer();
      OnDurationSliderClick();
    });
  }
  ShowBaseParts(false);
  BaseBehaviour::Start();
}

void Controller::ShowBaseParts(bool shown) {
  auto set = [shown](auto* part) {
    if (!part) return;
    if (shown) part->Show();
    else part->Hide();
  };
  set(_durationSlider);
  set(_elapsedTime);
  set(_remainingTime);
  set(_playPauseButton);
}

void Controller::Show(bool fade) {
  // Comes before the early returns, so the parts are refreshed even when the cover is already
  // shown or fading in.
  ChangeButtonAtShow();
  using Direction = Movies::SteppedFade::Direction;
  if (_fade.direction() == Direction::In) return;
  if (_fade.direction() == Direction::Out) {
    // Fades back in from where the fade out got to.
    _fade.Stop();
  } else if (!IsShowed) {
    _fade.SetAlpha(0);
    node().SetActive(true);
  }
  // After an interrupted fade out IsShowed is still true, so the alpha decides: at 0.5 the cover
  // fades in again, at 1 there is nothing left to do.
  if (!fade || (IsShowed && _fade.Alpha() >= 1)) return;
  _fade.In([this] { IsShowed = true; });
}

void Controller::Hide() {
  DisposeHideTimer();
  _fade.Out([this] {
    // The parts go only once the fade is over, so they fade with the cover instead of vanishing at
    // its start.
    ChangeButtonAtHide();
    IsShowed = false;
  });
}

void Controller::BeginHideTimer() {
  // Without this each touch would add a timer. Touches at 0 and 1000 ms give one Hide, at 2500 ms.
  DisposeHideTimer();
  _hideTimerDisposable = engine::StartSingleShot(kAutoHideMs, [this] { Hide(); }, lifetime());
}

void Controller::DisposeHideTimer() { _hideTimerDisposable.Cancel(); }

void Controller::SetPlayingState() {
  if (_playPauseButton) _playPauseButton->SetPlayingState();
}

void Controller::SetPauseState() {
  if (_playPauseButton) _playPauseButton->SetPauseState();
}

void Controller::SetLoadingState() {
  if (_playPauseButton) _playPauseButton->SetLoadingState();
  if (_durationSlider) _durationSlider->Hide();
  if (_elapsedTime) _elapsedTime->Hide();
  if (_remainingTime) _remainingTime->Hide();
}

void Controller::ChangeButtonAtShow() { ShowBaseParts(true); }
void Controller::ChangeButtonAtHide() { ShowBaseParts(false); }

void Controller::UpdateVideoInfo(float seekBarValue, float durationMilliseconds) {
  if (!_durationSlider) return;
  _durationSlider->Follow(seekBarValue);
  // Read back from the slider, so the times follow the finger while it holds the slider. A value
  // of 0.25 of 120000 ms gives 30 s elapsed and 90 s remaining.
  const double elapsed = double(_durationSlider->Value()) * durationMilliseconds;
  if (_elapsedTime) _elapsedTime->SetSeconds(elapsed / 1000);
  if (_remainingTime) _remainingTime->SetSeconds((durationMilliseconds - elapsed) / 1000);
}

float Controller::GetDurationSliderValue() const { return _durationSlider ? _durationSlider->Value() : 0; }

bool Controller::IsDurationSliderAllowUpdate() const { return _durationSlider && _durationSlider->IsAllowUpdate(); }

void Controller::IsDurationSliderAllowUpdate(bool allow) {
  if (_durationSlider) _durationSlider->SetAllowUpdate(allow);
}

// Not tied to a cover's lifetime, unlike the hide timer: the caller must see that whatever the
// callback uses outlives it.
engine::TimerHandle Controller::Delay(double milliseconds, std::function<void()> callback) {
  return engine::StartSingleShot(milliseconds, std::move(callback));
}

ENGINE_REGISTER_COMPONENT(Controller, "Share.Cover.Controller", );

}  // namespace Tessera::Share::Cover
