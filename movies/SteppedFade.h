#pragma once
// The fade of the movie covers and the download view: the alpha of a canvas
// group moves by 0.25 every 10 ms, the first step in the next timer phase, so
// a fade takes four ticks. One fade runs at a time: fading the way it already
// fades changes nothing, and a fade the other way takes over from the alpha
// reached.

#include "platform/engine/node.h"
#include "platform/engine/timers.h"
#include "platform/engine/ui/graphics.h"

#include <functional>

namespace Tessera::Movies {

class SteppedFade {
 public:
  static constexpr float kStep = 0.25f;
  static constexpr double kPeriodMs = 10;

  enum class Direction { None, In, Out };

  // The canvas group on `owner`'s node; logs an error when there is none.
  void Bind(const engine::Component& owner);

  // Towards alpha 1, then `done`; nothing when already fading in.
  void In(std::function<void()> done);
  // Towards alpha 0, then `done`; nothing when already fading out.
  void Out(std::function<void()> done);
  void Stop();

  Direction direction() const { return direction_; }
  float Alpha() const { return group_ ? group_->alpha : 0; }
  void SetAlpha(float alpha);
  // Buttons below the group take taps (or not).
  void SetInteractable(bool interactable);

 private:
  void Run(Direction direction, float step, std::function<void()> done);

  const engine::Component* owner_ = nullptr;
  engine::CanvasGroup* group_ = nullptr;
  engine::TimerHandle timer_;
  Direction direction_ = Direction::None;
};

}  // namespace Tessera::Movies
