/*
 * Fires callbacks by due time, in milliseconds on the clock that Tick is given. The list and the
 * returned handle share one State, so cancelling only clears a flag and the sweep at the end of
 * Tick removes the entry. Delays count from now_, the time of the last Tick or SetNow, not from
 * the real moment of the call.
 */
#include "platform/engine/timers.h"

#include "platform/engine/barrier.h"
#include "platform/engine/engine.h"

#include <algorithm>

namespace engine {

struct TimerHandle::State {
  double dueMs = 0;
  double periodMs = 0;
  bool repeating = false;
  bool active = true;
  bool hasOwner = false;
  Lifetime owner;
  std::function<void()> fn;
};

void TimerHandle::Cancel() {
  // The callback itself is released in the next timer phase, so a timer may
  // cancel itself from inside its own tick.
  if (state_) state_->active = false;
}

bool TimerHandle::Active() const { return state_ && state_->active; }

TimerHandle Timers::Add(double firstDueMs, double periodMs, bool repeating, std::function<void()> fn,
                        Lifetime owner) {
  auto state = std::make_shared<TimerHandle::State>();
  state->dueMs = firstDueMs;
  state->periodMs = periodMs;
  state->repeating = repeating;
  // A default Lifetime reads as expired, so this flag is what separates a timer without an owner
  // from one whose owner has died since.
  state->hasOwner = !owner.expired();
  state->owner = std::move(owner);
  state->fn = std::move(fn);
  timers_.push_back(state);
  return TimerHandle(state);
}

TimerHandle Timers::Repeating(double periodMs, std::function<void()> tick, FirstTick first, Lifetime owner) {
  double due = first == FirstTick::AtOnce ? now_ : now_ + periodMs;
  return Add(due, periodMs, true, std::move(tick), std::move(owner));
}

TimerHandle Timers::SingleShot(double delayMs, std::function<void()> fire, Lifetime owner) {
  return Add(now_ + delayMs, 0, false, std::move(fire), std::move(owner));
}

void Timers::Tick(double nowMs) {
  now_ = nowMs;
  // Timers started by a tick wait for the next frame: only those present now run.
  size_t count = timers_.size();
  for (size_t i = 0; i < count; ++i) {
    // Copies the pointer, because the callback may start timers, and growing the vector would
    // invalidate a reference into it.
    auto state = timers_[i];
    if (!state->active) continue;
    if (state->hasOwner && state->owner.expired()) {
      state->active = false;
      continue;
    }
    if (nowMs < state->dueMs) continue;
    // The next due time is set before the callback runs. With a 1000 ms period due at 1000, a tick
    // at 1010 sets 2000, not 2010. With a 5 ms period due at 100, a tick at 116 sets 116, so the
    // next frame fires it again, once.
    if (state->repeating) {
      // Keep the cadence of long periods; never queue up ticks behind a slow frame.
      state->dueMs = std::max(state->dueMs + state->periodMs, nowMs);
    } else {
      state->active = false;
    }
    if (state->fn) RunGuarded("timer", state->fn);
  }
  // Clearing the callback releases what it captured even while a handle still holds the State.
  std::erase_if(timers_, [](auto& s) {
    if (s->active) return false;
    s->fn = nullptr;
    return true;
  });
}

size_t Timers::ActiveCount() const {
  return size_t(std::count_if(timers_.begin(), timers_.end(), [](auto& s) { return s->active; }));
}

void Timers::Clear() {
  for (auto& s : timers_) {
    s->active = false;
    s->fn = nullptr;
  }
  timers_.clear();
}

TimerHandle StartRepeating(double periodMs, std::function<void()> tick, FirstTick first, Lifetime owner) {
  return Engine::the().timers().Repeating(periodMs, std::move(tick), first, std::move(owner));
}

TimerHandle StartSingleShot(double delayMs, std::function<void()> fire, Lifetime owner) {
  return Engine::the().timers().SingleShot(delayMs, std::move(fire), std::move(owner));
}

}  // namespace engine
