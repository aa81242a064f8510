#pragma once
// Event<Args...>: `=` assigns the one handler (replacing all), `+=` adds one,
// invoking an event without handlers does nothing, `Clear()` removes all.

#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event& operator=(Handler handler) {
    handlers_.clear();
    if (handler) handlers_.push_back(std::move(handler));
    return *this;
  }
  Event& operator=(std::nullptr_t) {
    handlers_.clear();
    return *this;
  }
  Event& operator+=(Handler handler) {
    if (handler) handlers_.push_back(std::move(handler));
    return *this;
  }
  void Clear() { handlers_.clear(); }
  bool HasHandler() const { return !handlers_.empty(); }
  explicit operator bool() const { return HasHandler(); }

  // Handlers run on a copy, so a handler may reassign the event safely.
  void operator()(Args... args) const {
    auto copy = handlers_;
    for (auto& h : copy) h(args...);
  }

 private:
  std::vector<Handler> handlers_;
};

}  // namespace engine
