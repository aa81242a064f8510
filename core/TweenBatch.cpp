#include "core/TweenBatch.h"

#include "platform/engine/registry.h"

#include <algorithm>

namespace Tessera {

void TweenBatch::Parallel(engine::Node& target, std::vector<std::pair<TweenFunction, TweenArgs>> pairs) {
  completes.clear();
  running_.clear();
  for (size_t i = 0; i < pairs.size(); ++i) {
    TweenArgs args = pairs[i].second;
    args.id = int(i);
    args.onComplete = Guard([this, i] {
      OnEachComplete(running_[i]);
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
