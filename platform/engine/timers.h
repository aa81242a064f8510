#pragma once
// Main-loop timers. They tick in the timer phase of a frame and at most once
// per frame: a 5 ms period at 60 frames a second ticks 60 times a second.
// "First tick at once" means the next timer phase, never inside the call that
// starts the timer. A timer with an owner stops when the owner is destroyed.

#include "platform/engine/node.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {

class TimerHandle {
 public:
  TimerHandle() = default;
  void Cancel();
  bool Active() const;

 private:
  friend class Timers;
  struct State;
  explicit TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

enum class FirstTick { AfterPeriod, AtOnce };

class Timers {
 public:
  TimerHandle Repeating(double periodMs, std::function<void()> tick, FirstTick first = FirstTick::AfterPeriod,
                        Lifetime owner = {});
  TimerHandle SingleShot(double delayMs, std::function<void()> fire, Lifetime owner = {});

  // The timer phase of a frame at time `nowMs`.
  void Tick(double nowMs);
  size_t ActiveCount() const;
  void Clear();
  void SetNow(double nowMs) { now_ = nowMs; }

 private:
  TimerHandle Add(double firstDueMs, double periodMs, bool repeating, std::function<void()> fn, Lifetime owner);
  std::vector<std::shared_ptr<TimerHandle::State>> timers_;
  double now_ = 0;
};

// Shorthands on the running engine's timers.
TimerHandle StartRepeating(double periodMs, std::function<void()> tick, FirstTick first = FirstTick::AfterPeriod,
                           Lifetime owner = {});
TimerHandle StartSingleShot(double delayMs, std::function<void()> fire, Lifetime owner = {});

}  // namespace engine
