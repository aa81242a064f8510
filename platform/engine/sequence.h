#pragma once
// Runs asynchronous steps strictly one after another. Each step receives a
// `done` to call when it has finished; the next step starts only then, and a
// step that never calls `done` stops the chain. Calling `done` twice has no
// further effect.

#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Sequence {
 public:
  using Done = std::function<void()>;
  using Step = std::function<void(Done done)>;

  Sequence& Then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  // Starts the chain; `finished` runs after the last step's `done`.
  void Run(std::function<void()> finished = {}) &&;

 private:
  std::vector<Step> steps_;
};

}  // namespace engine
