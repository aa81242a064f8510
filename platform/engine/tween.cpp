/*
 * Moves a float between two values over time and hands each step to a callback; the position,
 * scale, rotation and alpha tweens are all built on that one case. Tweens::Value stores a State
 * shared with the returned handle, Step advances it by the frame's seconds, and entries that
 * finished, were cancelled or lost their target are removed at the end of Step. The start value is
 * fixed when the tween is created, not at its first step.
 */
#include "platform/engine/tween.h"

#include "platform/engine/barrier.h"
#include "platform/engine/engine.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Halfway, OutQuad gives 1 - 0.5 * 0.5 = 0.75 and OutExpo gives 1 - 2^-5 = 0.96875. OutExpo needs
// its own case at 1, since 1 - 2^-10 would stop just short of the target.
float ApplyEase(Ease ease, float t) {
  t = std::clamp(t, 0.f, 1.f);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::OutExpo: return t >= 1 ? 1 : 1 - std::pow(2.f, -10 * t);
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
  }
  return t;
}

struct TweenHandle::State {
  Lifetime target;
  Lifetime owner;
  bool hasOwner = false;
  float from = 0, to = 0, duration = 0, elapsed = 0;
  Ease ease = Ease::Linear;
  std::function<void(float)> apply;
  std::function<void()> onComplete;
  bool active = true;
};

void TweenHandle::Cancel() {
  if (state_) state_->active = false;
}

bool TweenHandle::Active() const { return state_ && state_->active; }

TweenHandle Tweens::Value(Node& target, float from, float to, float seconds, std::function<void(float)> apply,
                          TweenOptions options) {
  auto state = std::make_shared<TweenHandle::State>();
  state->target = target.lifetime();
  // Records whether a live owner was given, because an empty Lifetime also reads as expired and
  // must not end the tween.
  state->hasOwner = !options.owner.expired();
  state->owner = std::move(options.owner);
  state->from = from;
  state->to = to;
  state->duration = std::max(0.f, seconds);
  state->ease = options.ease;
  state->apply = std::move(apply);
  state->onComplete = std::move(options.onComplete);
  tweens_.push_back(state);
  return TweenHandle(state);
}

void Tweens::Step(float deltaSeconds) {
  size_t count = tweens_.size();  // tweens started by a completion step from the next frame
  for (size_t i = 0; i < count; ++i) {
    // Holds the State by its own pointer, since a callback that starts a tween can reallocate the
    // vector.
    auto state = tweens_[i];
    if (!state->active) continue;
    if (state->target.expired() || (state->hasOwner && state->owner.expired())) {
      state->active = false;
      continue;
    }
    state->elapsed += deltaSeconds;
    // A zero duration, which is also what Value makes of a negative one, finishes on its first
    // step without a division by zero. A long frame is capped at 1, so the value does not
    // overshoot: 0.7 s into a 0.5 s tween still gives 1.
    float t = state->duration <= 0 ? 1.f : std::min(1.f, state->elapsed / state->duration);
    float value = state->from + (state->to - state->from) * ApplyEase(state->ease, t);
    RunGuarded("tween step", [&] { state->apply(value); });
    // The callback may have cancelled this tween, so active is read again before completing. It is
    // cleared ahead of onComplete, which therefore already sees the handle as inactive.
    if (t >= 1 && state->active) {
      state->active = false;
      if (state->onComplete) RunGuarded("tween completion", state->onComplete);
    }
  }
  std::erase_if(tweens_, [](auto& s) {
    if (s->active) return false;
    s->apply = nullptr;
    s->onComplete = nullptr;
    return true;
  });
}

size_t Tweens::ActiveCount() const {
  return size_t(std::count_if(tweens_.begin(), tweens_.end(), [](auto& s) { return s->active; }));
}

void Tweens::Clear() {
  for (auto& s : tweens_) s->active = false;
  tweens_.clear();
}

TweenHandle TweenFloat(Node& target, std::function<float()> get, std::function<void(float)> set, float to,
                       float seconds, TweenOptions options) {
  return Engine::the().tweens().Value(target, get(), to, seconds, std::move(set), std::move(options));
}

TweenHandle TweenAlpha(Node& target, float to, float seconds, TweenOptions options) {
  // A node without an AlphaTarget throws here, at the call, rather than in some later frame.
  auto* alpha = target.GetComponent<AlphaTarget>();
  if (!alpha) throw std::logic_error("TweenAlpha: node \"" + target.Path() + "\" has no alpha target");
  // The component may go before the node does; the tween holds its lifetime too.
  auto* component = dynamic_cast<Component*>(alpha);
  Lifetime componentLife = component ? component->lifetime() : Lifetime{};
  auto apply = [alpha, componentLife](float v) {
    if (!componentLife.expired()) alpha->SetAlpha(v);
  };
  return Engine::the().tweens().Value(target, alpha->GetAlpha(), to, seconds, apply, std::move(options));
}

namespace {
// Tweens a vector component-wise with one eased fraction.
TweenHandle TweenVec3(Node& target, Vec3 from, Vec3 to, float seconds, std::function<void(Vec3)> set,
                      TweenOptions options) {
  // Value runs a fraction from 0 to 1 and eases it once, so the components stay in step: from (0,
  // 0, 0) to (10, 20, 0), an eased 0.5 gives (5, 10, 0).
  auto apply = [from, to, set = std::move(set)](float f) { set(from + (to - from) * f); };
  return Engine::the().tweens().Value(target, 0, 1, seconds, apply, std::move(options));
}
}  // namespace

TweenHandle TweenMove(Node& target, Vec3 to, float seconds, TweenOptions options) {
  // The lambda can keep a plain pointer because Step checks the target's lifetime before it calls
  // apply.
  Node* node = &target;
  return TweenVec3(target, target.localPosition, to, seconds, [node](Vec3 v) { node->localPosition = v; },
                   std::move(options));
}

TweenHandle TweenScale(Node& target, Vec3 to, float seconds, TweenOptions options) {
  Node* node = &target;
  return TweenVec3(target, target.localScale, to, seconds, [node](Vec3 v) { node->localScale = v; },
                   std::move(options));
}

TweenHandle TweenRotate(Node& target, float toDegrees, float seconds, TweenOptions options) {
  Node* node = &target;
  return Engine::the().tweens().Value(target, target.rotation, toDegrees, seconds,
                                      [node](float v) { node->rotation = v; }, std::move(options));
}

// Gives each starter a done that marks its own slot, and the done that fills the last slot runs
// allDone. A tween that is cancelled or dies with its node never calls done, so allDone then never
// runs.
std::vector<TweenHandle> TweenParallel(const std::vector<TweenStarter>& starters, std::function<void()> allDone) {
  struct Shared {
    std::vector<bool> completes;
    std::function<void()> allDone;
  };
  auto shared = std::make_shared<Shared>();
  shared->completes.assign(starters.size(), false);
  shared->allDone = std::move(allDone);
  std::vector<TweenHandle> handles;
  for (size_t i = 0; i < starters.size(); ++i) {
    handles.push_back(starters[i]([shared, i] {
      shared->completes[i] = true;
      if (std::all_of(shared->completes.begin(), shared->completes.end(), [](bool b) { return b; }) &&
          shared->allDone) {
        // Moved out and cleared before the call, so a repeated done finds nothing left to run.
        auto done = std::move(shared->allDone);
        shared->allDone = nullptr;
        done();
      }
    }));
  }
  // Without starters no done would ever come, so a zero-delay timer reports in a later timer
  // phase, not inside this call.
  if (starters.empty() && shared->allDone) StartSingleShot(0, std::move(shared->allDone));
  return handles;
}

}  // namespace engine
