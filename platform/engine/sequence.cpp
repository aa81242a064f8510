/*
 * Runs the steps through a shared Chain. Each step's done callback holds the Chain, which
 * therefore lives until the last pending done is dropped.
 */
#include "platform/engine/sequence.h"
#include <utility>

namespace engine {
namespace {

struct Chain : std::enable_shared_from_this<Chain> {
  std::vector<Sequence::Step> steps;
  std::function<void()> finished;
  size_t next = 0;

  void RunNext() {
    if (next >= steps.size()) {
      if (finished) std::exchange(finished, nullptr)();
      return;
    }
    auto& step = steps[next++];
    // Copies of one done share this flag, so calling it again cannot start a later step early.
    auto called = std::make_shared<bool>(false);
    step([self = shared_from_this(), called] {
      if (*called) return;
      *called = true;
      self->RunNext();
    });
  }
};

}  // namespace

void Sequence::Run(std::function<void()> finished) && {
  auto chain = std::make_shared<Chain>();
  chain->steps = std::move(steps_);
  chain->finished = std::move(finished);
  chain->RunNext();
}

}  // namespace engine
