/*
 * Moves a canvas group's alpha up or down in fixed steps on a repeating timer. In and Out hand Run
 * a step of opposite sign, and direction_ remembers which way the timer is going until Stop clears
 * it.
 */
#include "movies/SteppedFade.h"

#include "platform/log.h"

#include <algorithm>

namespace Tessera::Movies {

void SteppedFade::Bind(const engine::Component& owner) {
  owner_ = &owner;
  group_ = owner.node().GetComponent<engine::CanvasGroup>();
  if (!group_) engine::log::Error("\"{}\" has no CanvasGroup to fade", owner.node().Path());
}

void SteppedFade::In(std::function<void()> done) {
  if (direction_ != Direction::In) Run(Direction::In, kStep, std::move(done));
}

void SteppedFade::Out(std::function<void()> done) {
  if (direction_ != Direction::Out) Run(Direction::Out, -kStep, std::move(done));
}

void SteppedFade::Stop() {
  timer_.Cancel();
  direction_ = Direction::None;
}

void SteppedFade::SetAlpha(float alpha) {
  if (group_) group_->alpha = std::clamp(alpha, 0.f, 1.f);
}

void SteppedFade::SetInteractable(bool interactable) {
  if (group_) group_->interactable = interactable;
}

void SteppedFade::Run(Direction direction, float step, std::function<void()> done) {
  timer_.Cancel();
  direction_ = direction;
  timer_ = engine::StartRepeating(
      kPeriodMs,
      [this, step, done = std::move(done)] {
        SetAlpha(Alpha() + step);
        // SetAlpha clamps, so a fade that starts between two steps still lands on the end value:
        // from 0.6 going in, the ticks give 0.85 and then 1, not 1.1.
        const bool ended = step > 0 ? Alpha() >= 1 : Alpha() <= 0;
        if (!ended) return;
        // Stop comes before `done` so that `done` may start the next fade; in the other order Stop
        // would cancel that new fade.
        Stop();
        if (done) done();
      },
      engine::FirstTick::AtOnce, owner_ ? owner_->lifetime() : engine::Lifetime{});
}

}  // namespace Tessera::Movies
