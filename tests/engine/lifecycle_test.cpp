/*
 * Checks when component hooks run relative to frames, activation, destruction and scene reloads.
 * Recorder components append tagged lines to a vector that the fixture owns and publishes through
 * the journal pointer, and the tests step frames with the harness and look at those lines. The
 * pointer has to be set before a Recorder is added, because Awake writes to it during the add, and
 * it has to stay set until the scene is emptied, because OnDestroy writes to it too.
 */
#include "platform/engine/registry.h"
#include "platform/resources.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

using tessera::testing::Harness;

namespace {

std::vector<std::string>* journal = nullptr;

class Recorder : public engine::Component {
 public:
  std::string tag = "r";
  int updates = 0;

 protected:
  void Awake() override { journal->push_back(tag + ".awake"); }
  void Start() override { journal->push_back(tag + ".start"); }
  void Update(float) override {
    // The post-increment tests the old count, so the first update is journalled and later ones are
    // just counted: three frames give one line and updates == 3.
    if (updates++ == 0) journal->push_back(tag + ".update");
  }
  void OnDestroy() override { journal->push_back(tag + ".destroy"); }
};

ENGINE_REGISTER_COMPONENT(Recorder, "Test.Recorder", .Field("tag", &Recorder::tag));

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { journal = &entries; }
  void TearDown() override {
    // Destroys the Recorders still in the scene while journal is valid; with the two lines
    // swapped, their OnDestroy would push through a null pointer.
    h.engine().ResetScene();
    journal = nullptr;
  }
  // Declared before h, so it is destroyed after it and outlives whatever the harness tears down.
  std::vector<std::string> entries;
  Harness h;
};

}  // namespace

TEST_F(Lifecycle, StartRunsBeforeTheFirstUpdateAndOnlyOnceActive) {
  auto& root = h.engine().scene().root();
  auto& parent = root.CreateChild("Parent");
  parent.SetActive(false);
  auto& a = parent.CreateChild("A").AddComponent<Recorder>();
  a.tag = "a";
  EXPECT_EQ(entries, (std::vector<std::string>{"r.awake"}));  // awakes as it is added, before fields change
  h.RunFrames(3);
  EXPECT_FALSE(a.HasStarted());
  parent.SetActive(true);
  h.RunFrames(1);
  EXPECT_EQ(entries, (std::vector<std::string>{"r.awake", "a.start", "a.update"}));
  EXPECT_EQ(a.updates, 1);
}

TEST_F(Lifecycle, DestroyHappensAtTheEndOfTheFrameWithOneDestroyStep) {
  auto& node = h.engine().scene().root().CreateChild("N");
  auto& r = node.AddComponent<Recorder>();
  // Taken while r is alive, since r itself dangles once the frame ends and the component is gone.
  auto life = r.lifetime();
  h.RunFrames(1);
  node.Destroy();
  node.Destroy();
  EXPECT_FALSE(life.expired());
  h.RunFrames(1);
  EXPECT_TRUE(life.expired());
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "r.destroy"), 1);
  EXPECT_EQ(h.engine().scene().root().childCount(), 0u);
}

TEST_F(Lifecycle, GuardedCallbackNeverRunsAfterItsComponentIsDestroyed) {
  auto& node = h.engine().scene().root().CreateChild("N");
  auto& r = node.AddComponent<Recorder>();
  int calls = 0;
  auto guarded = r.Guard([&] { ++calls; });
  guarded();
  node.DestroyImmediate();
  guarded();
  EXPECT_EQ(calls, 1);
}

TEST_F(Lifecycle, SceneReloadDestroysEverythingAndStopsItsTimersAndTweens) {
  auto& node = h.engine().scene().root().CreateChild("Old");
  auto& r = node.AddComponent<Recorder>();
  int ticks = 0, guardedCalls = 0;
  bool tweenCompleted = false;
  // Interval 0 with AtOnce ticks once in the frame below and once more in the reload frame, ahead
  // of the single shot queued later, hence ticksAtReload == 2.
  engine::StartRepeating(0, [&] { ++ticks; }, engine::FirstTick::AtOnce, r.lifetime());
  engine::TweenMove(node, {100, 0, 0}, 1.0f, {.onComplete = [&] { tweenCompleted = true; }});
  auto later = r.Guard([&] { ++guardedCalls; });
  engine::StartSingleShot(100, later);
  h.RunFrames(1);
  ASSERT_EQ(ticks, 1);

  // Scene reload by name, requested inside a frame as the app does.
  int ticksAtReload = -1;
  engine::StartSingleShot(0, [&] {
    ticksAtReload = ticks;
    engine::Engine::the().LoadScene("TestEmpty");
  });
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/tests/engine/fixtures");
  h.RunFrames(1);
  EXPECT_EQ(h.engine().scene().name(), "TestEmpty");
  EXPECT_NE(h.engine().scene().Find("/Fresh"), nullptr);
  // Leaves the old scene's timers and tween many frames in which to show up, had they survived the
  // reload.
  h.RunFrames(120);
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");

  EXPECT_EQ(ticksAtReload, 2);
  EXPECT_EQ(ticks, ticksAtReload);
  EXPECT_EQ(guardedCalls, 0);
  EXPECT_FALSE(tweenCompleted);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "r.destroy"), 1);
  EXPECT_EQ(h.engine().timers().ActiveCount(), 0u);
  EXPECT_EQ(h.engine().tweens().ActiveCount(), 0u);
}

TEST_F(Lifecycle, ExceptionInAnUpdateIsLoggedAndLaterComponentsAndFramesRun) {
  struct Thrower : engine::Component {
    void Update(float) override { throw std::runtime_error("update failed"); }
  };
  auto& root = h.engine().scene().root();
  root.CreateChild("T").AddComponent<Thrower>();
  auto& r = root.CreateChild("R").AddComponent<Recorder>();
  h.RunFrames(3);
  EXPECT_EQ(r.updates, 3);
  EXPECT_EQ(h.log().Count("exception in update: update failed"), 3u);
}
