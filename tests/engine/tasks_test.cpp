/*
 * Runs work on worker threads and checks that results and failures come back to the main thread
 * during a frame. RunTask pairs a worker function with a continuation that gets an optional, empty
 * when the work threw, while PostToMainThread queues a job for the main thread directly.
 * AwaitBackground waits for a condition up to a time limit, so a slow worker does not fail a test
 * at once.
 */
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

using tessera::testing::Harness;

TEST(Tasks, WorkRunsOffTheMainThreadAndItsResultComesBackInAFrame) {
  Harness h;
  auto mainThread = std::this_thread::get_id();
  std::thread::id workerThread, continuationThread;
  std::optional<int> result;
  engine::RunTask<int>(
      [&] {
        workerThread = std::this_thread::get_id();
        return 42;
      },
      [&](std::optional<int> value) {
        continuationThread = std::this_thread::get_id();
        result = value;
      });
  EXPECT_FALSE(result);  // never inside the call
  ASSERT_TRUE(h.AwaitBackground([&] { return result.has_value(); }, std::chrono::seconds(10)));
  EXPECT_EQ(*result, 42);
  EXPECT_NE(workerThread, mainThread);
  EXPECT_EQ(continuationThread, mainThread);
}

struct FailingWork {
  const char* what;
  std::function<int()> work;
  const char* logged;
};

TEST(Tasks, FailingWorkIsLoggedAndTheContinuationStillRunsOnce) {
  struct NotAStdException {};
  const FailingWork cases[] = {
      {"std::exception", []() -> int { throw std::runtime_error("disk gone"); }, "worker task failed: disk gone"},
      {"anything else", []() -> int { throw NotAStdException{}; }, "worker task failed: unknown exception"},
  };
  for (const auto& failing : cases) {
    SCOPED_TRACE(failing.what);
    Harness h;
    int calls = 0;
    bool empty = false;
    engine::RunTask<int>(failing.work, [&](std::optional<int> value) {
      ++calls;
      empty = !value;
    });
    ASSERT_TRUE(h.AwaitBackground([&] { return calls > 0; }, std::chrono::seconds(10)));
    // The wait ends once a call is seen, so these extra frames give a repeated continuation the
    // chance to show in the count.
    h.RunFrames(5);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(h.log().Contains(failing.logged)) << h.log().All();
  }
}

TEST(Tasks, AnyExceptionFromPlainWorkerCodeIsLogged) {
  Harness h;
  // An int is not a std::exception, so there is no message to log.
  engine::RunOnWorker([] { throw 7; });
  EXPECT_TRUE(h.AwaitBackground([&] { return h.log().Contains("exception in worker task: unknown exception"); },
                                std::chrono::seconds(10)))
      << h.log().All();
}

TEST(Tasks, JobsPostedWhileDrainingWaitForTheNextFrame) {
  Harness h;
  std::vector<int> order;
  // The outer job queues the inner one during the drain. A drain takes just the jobs already
  // waiting, so a job that reposts itself cannot hold up a frame forever.
  engine::PostToMainThread([&] {
    order.push_back(1);
    engine::PostToMainThread([&] { order.push_back(2); });
  });
  h.RunFrames(1);
  EXPECT_EQ(order, (std::vector<int>{1}));
  h.RunFrames(1);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
