/*
 * Starts timers and a step sequence on a harness engine, advances it by whole frames and compares
 * how often and when the callbacks ran. Virtual time moves with RunFrames, at about 16.7 ms a
 * frame, so the expected counts follow from frame numbers and not from the machine's speed.
 */
#include "platform/engine/sequence.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

using tessera::testing::Harness;

TEST(Timers, FiveMillisecondIntervalTicksOncePerFrame) {
  Harness h;
  int ticks = 0;
  auto timer = engine::StartRepeating(5, [&] { ++ticks; });
  int frames = 0;
  while (ticks < 1601) {
    h.RunFrames(1);
    ++frames;
    ASSERT_LE(frames, 2000);
  }
  // Three 5 ms periods fit in one frame, so equal counts mean that missed periods are dropped
  // instead of being caught up in a burst.
  EXPECT_EQ(frames, 1601);
  timer.Cancel();
}

TEST(Timers, LongPeriodKeepsItsCadenceWithoutBursts) {
  Harness h;
  std::vector<double> at;
  auto timer = engine::StartRepeating(1000, [&] { at.push_back(h.engine().NowMs()); });
  // 302 frames are about 5033 ms: past the fifth tick, due at 5000 ms, and well short of a sixth.
  h.RunFrames(60 * 5 + 2);
  ASSERT_EQ(at.size(), 5u);
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_GE(at[i], 1000.0 * double(i + 1));
    EXPECT_LT(at[i], 1000.0 * double(i + 1) + 17);
  }
}

TEST(Timers, OneShotOfHalfAMillisecondFiresOnTheNextFrameNeverInsideTheCall) {
  Harness h;
  bool fired = false;
  engine::StartSingleShot(0.5, [&] { fired = true; });
  EXPECT_FALSE(fired);
  h.RunFrames(1);
  EXPECT_TRUE(fired);
}

TEST(Timers, FirstTickAtOnceComesInTheNextTimerPhase) {
  Harness h;
  int ticks = 0;
  engine::StartRepeating(1000, [&] { ++ticks; }, engine::FirstTick::AtOnce);
  EXPECT_EQ(ticks, 0);
  h.RunFrames(1);
  EXPECT_EQ(ticks, 1);
  h.RunFrames(10);
  EXPECT_EQ(ticks, 1);
}

TEST(Timers, TimerStartedByATickWaitsForTheNextFrame) {
  Harness h;
  int inner = 0;
  // The inner timer is due at once, yet one added while timers are being run has to wait for the
  // next frame.
  engine::StartSingleShot(0, [&] { engine::StartRepeating(0, [&] { ++inner; }, engine::FirstTick::AtOnce); });
  h.RunFrames(1);
  EXPECT_EQ(inner, 0);
  h.RunFrames(1);
  EXPECT_EQ(inner, 1);
}

TEST(Timers, CancelledHandleStopsTicksEvenFromInsideItsOwnTick) {
  Harness h;
  int ticks = 0;
  engine::TimerHandle handle;
  // Captured by reference, because the handle gets its value only after the lambda has been built.
  handle = engine::StartRepeating(0, [&] {
    if (++ticks == 3) handle.Cancel();
  });
  h.RunFrames(10);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(handle.Active());
}

TEST(Timers, ExceptionInOneTimerIsLoggedAndTheOthersAndNextFrameStillRun) {
  Harness h;
  int after = 0;
  engine::StartRepeating(0, [] { throw std::runtime_error("boom"); });
  engine::StartRepeating(0, [&] { ++after; });
  h.RunFrames(2);
  EXPECT_EQ(after, 2);
  // Two entries for two frames: throwing does not cancel the repeating timer.
  EXPECT_EQ(h.log().Count("exception in timer: boom"), 2u);
}

TEST(Sequence, StepsRunOneAfterAnotherAndAStepThatNeverSignalsStopsTheChain) {
  Harness h;
  std::vector<std::string> order;
  engine::Sequence sequence;
  sequence.Then([&](auto done) {
        order.push_back("one");
        engine::StartSingleShot(100, done);
      })
      .Then([&](auto done) {
        order.push_back("two");
        done();
        done();  // a second call has no effect
      })
      .Then([&](auto) { order.push_back("three (never signals)"); })
      .Then([&](auto done) {
        order.push_back("four");
        done();
      });
  std::move(sequence).Run([&] { order.push_back("finished"); });
  EXPECT_EQ(order, (std::vector<std::string>{"one"}));
  // Ten frames, about 167 ms, outlast the 100 ms wait of the first step.
  h.RunFrames(10);
  EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "three (never signals)"}));
}
