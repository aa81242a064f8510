// engine::Event: handlers added, replaced and removed by handle, also while
// the event is being raised, and guarded handlers that go with their component.
#include "platform/engine/event.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using tessera::testing::Harness;

namespace {

// Handlers that write their name into `calls`.
struct Journal {
  std::vector<std::string> calls;
  auto Writer(std::string name) {
    return [this, name](int value) { calls.push_back(name + std::to_string(value)); };
  }
};

class Owner : public engine::Component {
 public:
  engine::Event<int> changed;
};

TEST(EventTest, AssignReplacesAddAppendsAndAHandleRemovesOnlyItsOwnHandler) {
  Journal j;
  engine::Event<int> event;
  event(0);  // nobody listens: nothing happens
  event = j.Writer("a");
  auto b = event += j.Writer("b");
  auto c = event += j.Writer("c");
  event(1);
  event -= b;
  event(2);
  event = j.Writer("d");  // replaces a and c
  event(3);
  EXPECT_EQ(j.calls, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2", "d3"}));
  EXPECT_EQ(event.HandlerCount(), 1u);
  EXPECT_FALSE(c.connected());
  event = nullptr;
  EXPECT_FALSE(event);
}

TEST(EventTest, RemovingTwiceOrThroughTheWrongEventOrAfterTheEventIsGoneDoesNothing) {
  Journal j;
  engine::Event<int> event, other;
  auto a = event += j.Writer("a");
  event += j.Writer("b");
  other -= a;  // not other's handler
  EXPECT_EQ(event.HandlerCount(), 2u);
  EXPECT_TRUE(a.Remove());
  EXPECT_FALSE(a.Remove());
  event -= a;
  EXPECT_EQ(event.HandlerCount(), 1u);
  event(1);
  EXPECT_EQ(j.calls, (std::vector<std::string>{"b1"}));

  auto empty = event += std::function<void(int)>();  // adds nothing
  EXPECT_EQ(event.HandlerCount(), 1u);
  EXPECT_FALSE(empty.Remove());

  engine::EventHandle orphan;
  {
    engine::Event<int> shortLived;
    orphan = shortLived += j.Writer("x");
    EXPECT_TRUE(orphan.connected());
  }
  EXPECT_FALSE(orphan.connected());
  EXPECT_FALSE(orphan.Remove());
}

// What a handler does to the event while it is being raised, and which
// handlers then run in that call and in the next.
TEST(EventTest, ChangesDuringACallTakeEffectAtOnceForRemovalsAndFromTheNextCallForAdditions) {
  struct Case {
    const char* name;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"first removes the second", {"first1", "third1", "first2", "third2"}},
      {"first removes itself", {"first1", "second1", "third1", "second2", "third2"}},
      {"first adds a fourth", {"first1", "second1", "third1", "first2", "second2", "third2", "fourth2"}},
      {"first assigns a fourth", {"first1", "fourth2"}},
      {"first clears", {"first1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Journal j;
    engine::Event<int> event;
    engine::EventHandle first, second;
    bool acted = false;
    std::string what = c.name;
    first = event += [&](int value) {
      j.calls.push_back("first" + std::to_string(value));
      if (std::exchange(acted, true)) return;
      if (what == "first removes the second") event -= second;
      if (what == "first removes itself") first.Remove();
      if (what == "first adds a fourth") event += j.Writer("fourth");
      if (what == "first assigns a fourth") event = j.Writer("fourth");
      if (what == "first clears") event.Clear();
    };
    second = event += j.Writer("second");
    event += j.Writer("third");
    event(1);
    event(2);
    EXPECT_EQ(j.calls, c.expected);
  }
}

class GuardedHandlers : public ::testing::Test {
 protected:
  void TearDown() override { h.engine().ResetScene(); }
  engine::Component& Listener(const std::string& name) {
    return h.engine().scene().root().CreateChild(name).AddComponent<Owner>();
  }
  Harness h;
  Journal j;
  engine::Event<int> longLived;  // like a static event that outlives every scene
};

TEST_F(GuardedHandlers, GoWhenTheirComponentIsDestroyedWhicheverWay) {
  auto& now = Listener("Now");
  auto& atFrameEnd = Listener("AtFrameEnd");
  auto& withTheScene = Listener("WithTheScene");
  auto& survivor = Listener("Survivor");
  longLived += now.Guard(j.Writer("now"));
  longLived += atFrameEnd.Guard(j.Writer("end"));
  longLived += withTheScene.Guard(j.Writer("scene"));
  longLived += survivor.Guard(j.Writer("survivor"));
  longLived += j.Writer("plain");
  ASSERT_EQ(longLived.HandlerCount(), 5u);

  now.node().DestroyImmediate();
  EXPECT_EQ(longLived.HandlerCount(), 4u);
  atFrameEnd.node().Destroy();
  EXPECT_EQ(longLived.HandlerCount(), 4u);  // still there until the frame ends
  h.RunFrames(1);
  EXPECT_EQ(longLived.HandlerCount(), 3u);
  longLived(1);

  // A scene reload destroys every scene object; the plain handler stays.
  auto survivorHandle = longLived += survivor.Guard(j.Writer("again"));
  h.engine().ResetScene();
  EXPECT_EQ(longLived.HandlerCount(), 1u);
  longLived(2);
  EXPECT_EQ(j.calls, (std::vector<std::string>{"scene1", "survivor1", "plain1", "plain2"}));
  // The handle of a handler that went with its component removes nothing more.
  EXPECT_FALSE(survivorHandle.connected());
  longLived -= survivorHandle;
  EXPECT_FALSE(survivorHandle.Remove());
  EXPECT_EQ(longLived.HandlerCount(), 1u);
}

TEST_F(GuardedHandlers, AGuardOfADestroyedComponentAddsNothing) {
  auto& listener = Listener("Gone");
  auto guarded = listener.Guard(j.Writer("late"));
  listener.node().DestroyImmediate();
  auto handle = longLived += guarded;
  EXPECT_EQ(longLived.HandlerCount(), 0u);
  EXPECT_FALSE(handle.connected());
  longLived(1);
  EXPECT_TRUE(j.calls.empty());
}

// The event belongs to a component that is destroyed before the listeners
// that are still tied to it, and one destroyed from inside its own call.
TEST_F(GuardedHandlers, AnEventThatGoesFirstLeavesItsListenersNothingToRemove) {
  auto& owner = static_cast<Owner&>(Listener("Owner"));
  auto& listener = Listener("Listener");
  owner.changed += listener.Guard(j.Writer("listener"));
  owner.changed += listener.Guard([&](int) { owner.node().DestroyImmediate(); });
  owner.changed += listener.Guard(j.Writer("after"));
  owner.changed(1);  // destroys the event's owner halfway through the call
  EXPECT_EQ(j.calls, (std::vector<std::string>{"listener1", "after1"}));
  listener.node().DestroyImmediate();  // its handlers' event is gone: nothing to do
  EXPECT_EQ(h.engine().scene().root().childCount(), 0u);
}

}  // namespace
