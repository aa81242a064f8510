#pragma once
// Starts several tweens on one target and reports when each and when all
// have completed.

#include "core/BaseBehaviour.h"
#include "platform/engine/tween.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tessera {

// The argument table of one tween: named values, the number the batch gives
// it ("id"), and the completion the batch fills in.
struct TweenArgs {
  std::map<std::string, float> values;
  int id = -1;
  std::function<void()> onComplete;
};
using TweenFunction = std::function<engine::TweenHandle(engine::Node& target, const TweenArgs& args)>;

class TweenBatch : public BaseBehaviour {
 public:
  std::vector<bool> completes;
  engine::Event<const TweenArgs&> OnEachComplete;
  engine::Event<> OnComplete;

  void Parallel(engine::Node& target, std::vector<std::pair<TweenFunction, TweenArgs>> pairs);

 private:
  std::vector<TweenArgs> running_;
  int batch_ = 0;
};

}  // namespace Tessera
