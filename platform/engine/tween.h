#pragma once
// Tweens run a value from its current state to a target over a duration with an
// easing, in the tween phase of each frame, and report completion exactly once.
// A tween dies silently with its target node (and with its owner, when given).

#include "platform/engine/node.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {

enum class Ease {
  Linear,
  OutExpo,  // exponential ease-out
  OutQuad,  // the default ease-out
};
float ApplyEase(Ease ease, float t);

// Components whose alpha a tween can drive (canvas groups, images, texts).
class AlphaTarget {
 public:
  virtual ~AlphaTarget() = default;
  virtual float GetAlpha() const = 0;
  virtual void SetAlpha(float alpha) = 0;
};

class TweenHandle {
 public:
  TweenHandle() = default;
  // Stops the tween where it is; its completion never runs.
  void Cancel();
  bool Active() const;

 private:
  friend class Tweens;
  struct State;
  explicit TweenHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

struct TweenOptions {
  Ease ease = Ease::OutQuad;
  std::function<void()> onComplete;
  Lifetime owner;  // optional: the tween also dies with this
};

class Tweens {
 public:
  // The general form: `apply` receives the eased value from `from` to `to`.
  TweenHandle Value(Node& target, float from, float to, float seconds, std::function<void(float)> apply,
                    TweenOptions options = {});
  void Step(float deltaSeconds);
  size_t ActiveCount() const;
  void Clear();

 private:
  std::vector<std::shared_ptr<TweenHandle::State>> tweens_;
};

// Tweens on the running engine, each from the target's current value.
// Float: `get` reads the current value, `set` writes each step.
TweenHandle TweenFloat(Node& target, std::function<float()> get, std::function<void(float)> set, float to,
                       float seconds, TweenOptions options = {});
// Alpha of the first AlphaTarget component on the node (a canvas group first).
TweenHandle TweenAlpha(Node& target, float to, float seconds, TweenOptions options = {});
TweenHandle TweenMove(Node& target, Vec3 to, float seconds, TweenOptions options = {});
TweenHandle TweenScale(Node& target, Vec3 to, float seconds, TweenOptions options = {});
TweenHandle TweenRotate(Node& target, float toDegrees, float seconds, TweenOptions options = {});

// Starts several tweens at once and reports once when all have completed.
// Each starter receives the completion it must pass to its tween.
using TweenStarter = std::function<TweenHandle(std::function<void()> done)>;
std::vector<TweenHandle> TweenParallel(const std::vector<TweenStarter>& starters, std::function<void()> allDone);

}  // namespace engine
