/*
 * Carries work between threads. Jobs posted from any thread wait in the Dispatcher's locked queue
 * until Drain runs them, while work for the pool waits in a second queue for a detached thread. A
 * worker failure returns as a main-thread job that logs the message and then calls the fallback.
 */
#include "platform/engine/tasks.h"

#include "platform/engine/barrier.h"
#include "platform/engine/engine.h"
#include "platform/log.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

struct Dispatcher::Queue {
  mutable std::mutex mutex;
  std::vector<std::function<void()>> jobs;
};

std::shared_ptr<Dispatcher::Queue> Dispatcher::MakeQueue() { return std::make_shared<Queue>(); }

void Dispatcher::Post(std::function<void()> job) {
  std::lock_guard lock(queue_->mutex);
  queue_->jobs.push_back(std::move(job));
}

void Dispatcher::Drain() {
  std::vector<std::function<void()>> jobs;
  {
    // Swapping the list out under the lock lets the jobs run without it. A job may therefore call
    // Post without deadlock, and what it posts lands in the emptied list for the next Drain.
    std::lock_guard lock(queue_->mutex);
    jobs.swap(queue_->jobs);
  }
  for (auto& job : jobs) RunGuarded("main-thread job", job);
}

size_t Dispatcher::PendingCount() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->jobs.size();
}

void Dispatcher::Clear() {
  std::lock_guard lock(queue_->mutex);
  queue_->jobs.clear();
}

namespace {

// A fixed pool of workers; it lives for the process (never joined, so that a
// job still running at exit cannot block shutdown).
class WorkerPool {
 public:
  WorkerPool() {
    // Half the hardware threads but at least two: 8 gives 4, while 1, or 0 for an unknown count,
    // gives 2.
    unsigned n = std::max(2u, std::thread::hardware_concurrency() / 2);
    for (unsigned i = 0; i < n; ++i) std::thread([this] { Run(); }).detach();
  }
  void Submit(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        // The predicate catches work submitted before this thread began to wait, and ignores
        // spurious wakes.
        wake_.wait(lock, [this] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      RunGuarded("worker task", work);
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

WorkerPool& Pool() {
  // Allocated and never freed, because the detached workers use its mutex and queue until the
  // process ends.
  static auto* pool = new WorkerPool;
  return *pool;
}

}  // namespace

void PostToMainThread(std::function<void()> job) { Engine::the().dispatcher().Post(std::move(job)); }

void RunOnWorker(std::function<void()> work) { Pool().Submit(std::move(work)); }

void detail::PostTaskFailure(std::string message, std::function<void()> fallback) {
  PostToMainThread([message = std::move(message), fallback = std::move(fallback)] {
    log::Error("worker task failed: {}", message);
    fallback();
  });
}

}  // namespace engine
