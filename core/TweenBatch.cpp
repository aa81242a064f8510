#include "core/TweenBatch.h"

#include "platform/engine/registry.h"

#include <algorithm>

namespace Tessera {

void TweenBatch::Parallel(engine::Node& target, std::vector<std::pair<TweenFunction, TweenArgs>> pairs) {
  completes.clear();
  running_.clear();
  // A batch started again before the last one ended owns `completes`; the
  // earlier tweens' completions no longer report.
  const int batch = ++batch_;
  for (size_t i = 0; i < pairs.size(); ++i) {
    TweenArgs args = pairs[i].second;
    args.id = int(i);
    args.onComplete = Guard([this, i, batch] {
      if (batch != batch_) return;
      TweenArgs finished = running_[i];  // a handler may start the next batch
      OnEachComplete(finished);
      if (batch != batch_) return;
      completes[i] = true;
      if (std::all_of(completes.begin(), completes.end(), [](bool b) { return b; })) OnComplete();
    });
    completes.push_back(false);
    running_.push_back(args);
  }
  for (size_t i = 0; i < pairs.size(); ++i) pairs[i].first(target, running_[i]);
}

ENGINE_REGISTER_COMPONENT(TweenBatch, "TweenBatch");

}  // namespace Tessera
