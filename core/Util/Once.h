#pragma once

#include <functional>
#include <utility>

namespace Tessera::Util {

// Runs its action the first time `run()` is called, and never again.
class Once {
 public:
  explicit Once(std::function<void()> action) : action_(std::move(action)) {}
  void run() {
    if (!action_) return;
    auto action = std::move(action_);
    action_ = nullptr;
    action();
  }

 private:
  std::function<void()> action_;
};

}  // namespace Tessera::Util
