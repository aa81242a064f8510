#pragma once
// The main-thread dispatcher and the worker pool.
//
// Worker code never touches a scene object: it computes a result, and the
// continuation runs on the main thread in the dispatcher phase of a later frame.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace engine {

// Queues `job` to run on the main thread in the next dispatcher phase.
// Callable from any thread.
void PostToMainThread(std::function<void()> job);

// Runs `work` on a pool thread.
void RunOnWorker(std::function<void()> work);

// Runs `work` on a pool thread and hands its result to `then` on the main
// thread. When `work` throws, the error is logged on the main thread and
// `then` receives an empty optional, so a continuation always runs once.
template <typename T>
void RunTask(std::function<T()> work, std::function<void(std::optional<T>)> then);

namespace detail {
void PostTaskFailure(std::string message, std::function<void()> fallback);
}

template <typename T>
void RunTask(std::function<T()> work, std::function<void(std::optional<T>)> then) {
  RunOnWorker([work = std::move(work), then = std::move(then)]() mutable {
    std::optional<T> result;
    std::optional<std::string> failure;
    try {
      result.emplace(work());
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown exception";
    }
    if (failure) {
      detail::PostTaskFailure(std::move(*failure), [then] { then(std::nullopt); });
      return;
    }
    auto shared = std::make_shared<std::optional<T>>(std::move(result));
    PostToMainThread([then = std::move(then), shared]() mutable { then(std::move(*shared)); });
  });
}

class Dispatcher {
 public:
  void Post(std::function<void()> job);
  // Runs every job queued before this call; jobs queued meanwhile wait a frame.
  void Drain();
  size_t PendingCount() const;
  void Clear();

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_ = MakeQueue();
  static std::shared_ptr<Queue> MakeQueue();
};

}  // namespace engine
