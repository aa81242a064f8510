/*
 * Runs components in a small scene and checks what they have done after a known number of frames.
 * Each test owns a Harness, builds nodes and components in its scene, and then steps time with
 * RunFrames, so starts, polls, tweens and picture changes happen at points the test chooses.
 * Picture loading also uses background work, which is awaited through the harness before its
 * results are read. Results are seen through counters captured by callbacks, through component
 * fields and through the captured log.
 */
#include "core/BaseBehaviour.h"
#include "core/Controller.h"
#include "core/TweenBatch.h"
#include "core/AnimImage.h"
#include "platform/engine/ui/picture.h"
#include "platform/sdl/sdl_image.h"
#include "store/FileManager.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using tessera::testing::Harness;

namespace {

// The using declarations make inherited names public so that tests can fill and read them
// directly. SafeStart is overridden to count its calls.
class Probe : public Tessera::BaseBehaviour {
 public:
  int safeStarts = 0;
  using BaseBehaviour::Behaviors;
  using BaseBehaviour::SetBehavior;
  using BaseBehaviour::StartedCheckerList;
  bool started() const { return IsStarted; }

 protected:
  void SafeStart() override { ++safeStarts; }
};

// A second component type, needed where a lookup by type must fail although the node does carry a
// component.
class OtherProbe : public Tessera::BaseBehaviour {};

}  // namespace

TEST(BaseBehaviour, StartCallsSafeStartThenSetsTheStartedFlag) {
  Harness h;
  auto& p = h.engine().scene().root().CreateChild("P").AddComponent<Probe>();
  // Adding the component does not start it; the start comes with the frames. Running two of them
  // shows that the second does not start it again.
  EXPECT_FALSE(p.GetIsStarted());
  h.RunFrames(2);
  EXPECT_EQ(p.safeStarts, 1);
  EXPECT_TRUE(p.GetIsStarted());
}

TEST(BaseBehaviour, OnClickHandlerRaisesOnClickOnlyWithAHandler) {
  Harness h;
  auto& p = h.engine().scene().root().CreateChild("P").AddComponent<Probe>();
  p.OnClickHandler();  // no handler: nothing happens
  int clicks = 0;
  p.OnClick = [&] { ++clicks; };
  p.OnClickHandler();
  EXPECT_EQ(clicks, 1);
}

// The callback does not run inside the WaitForCondition call, even when the condition already
// holds. A caller can therefore finish its own setup first.
TEST(BaseBehaviour, WaitForConditionAlreadyTrueCallsBackOnItsFirstTickAndNeverAgain) {
  Harness h;
  int calls = 0;
  Tessera::BaseBehaviour::WaitForCondition([] { return true; }, [&] { ++calls; }, 10);
  EXPECT_EQ(calls, 0);
  h.RunFrames(1);
  EXPECT_EQ(calls, 1);
  // Thirty frames are about 500 ms, room for many more 10 ms intervals, so a wait that failed to
  // stop after success would raise the count.
  h.RunFrames(30);
  EXPECT_EQ(calls, 1);
}

TEST(BaseBehaviour, WaitForConditionPollsAtItsIntervalUntilTheConditionHolds) {
  Harness h;
  int polls = 0, calls = 0;
  bool ready = false;
  Tessera::BaseBehaviour::WaitForCondition([&] { ++polls; return ready; }, [&] { ++calls; }, 1000);
  // The first frame polls, and the next 60 frames of 1/60 s add up to the 1000 ms interval, giving
  // the second poll. The flag set afterwards goes unnoticed until the third poll, which falls
  // within the following 60 frames.
  h.RunFrames(61);  // ticks at once and again after a second
  EXPECT_EQ(polls, 2);
  ready = true;
  h.RunFrames(60);
  EXPECT_EQ(calls, 1);
}

TEST(BaseBehaviour, DisposingAPendingWaitMeansItsCallbackNeverRuns) {
  Harness h;
  bool ready = false, called = false;
  auto handle = Tessera::BaseBehaviour::WaitForCondition([&] { return ready; }, [&] { called = true; }, 10);
  h.RunFrames(3);
  // The wait is cancelled while its condition is still false. The ten frames after it turns true
  // are far longer than the 10 ms interval, so a live wait would have fired.
  handle.Cancel();
  ready = true;
  h.RunFrames(10);
  EXPECT_FALSE(called);
}

TEST(BaseBehaviour, StartedCheckerWaitsForEveryListedComponent) {
  Harness h;
  auto& root = h.engine().scene().root();
  auto& waiter = root.CreateChild("W").AddComponent<Probe>();
  auto& late = root.CreateChild("Late");
  // Deactivated before the component is added, so that component cannot start. The waiter itself
  // starts during the five frames, which shows that its own start is not enough.
  late.SetActive(false);
  auto& other = late.AddComponent<OtherProbe>();
  waiter.StartedCheckerList = {&other};
  bool called = false;
  waiter.StartedChecker([&] { called = true; });
  h.RunFrames(5);
  EXPECT_FALSE(called);
  late.SetActive(true);
  // Two frames leave time for the component to start and for the waiter's next poll to see it.
  h.RunFrames(2);
  EXPECT_TRUE(called);

  // With no components listed there is nothing to wait for, and the callback comes within one
  // frame.
  auto& empty = root.CreateChild("E").AddComponent<Probe>();
  bool emptyCalled = false;
  empty.StartedChecker([&] { emptyCalled = true; });
  h.RunFrames(1);
  EXPECT_TRUE(emptyCalled);
}

// Results are stored under the path alone, not under path and type. Asking for Probe at
// "Panel/Item" finds no such component there and so overwrites the OtherProbe found just before.
TEST(BaseBehaviour, SetBehaviorRegistersTheChildOrNull) {
  Harness h;
  auto& node = h.engine().scene().root().CreateChild("P");
  auto& p = node.AddComponent<Probe>();
  auto& child = node.CreateChild("Panel").CreateChild("Item");
  auto& item = child.AddComponent<OtherProbe>();
  p.SetBehavior<OtherProbe>("Panel/Item");
  p.SetBehavior<Probe>("Panel/Item");
  p.SetBehavior<OtherProbe>("Nope");
  EXPECT_EQ(p.Behaviors.at("Panel/Item"), nullptr);  // replaced by the later, failing lookup
  p.SetBehavior<OtherProbe>("Panel/Item");
  EXPECT_EQ(p.Behaviors.at("Panel/Item"), &item);
  // at() throws for an absent key, so this also proves that a failed lookup leaves an entry
  // holding null.
  EXPECT_EQ(p.Behaviors.at("Nope"), nullptr);
}

// A failure comes back as text and not as an exception, so a caller can tell it from content only
// by the "READ ERROR: " prefix.
TEST(BaseBehaviour, ReadTextFileReturnsTheTextOrAReadError) {
  Harness h;
  auto path = std::filesystem::temp_directory_path() / "tessera_read_text_test.md";
  {
    // The inner block closes the stream, so the whole text is on disk before it is read back.
    std::ofstream out(path, std::ios::binary);
    out << "# 見出し\n本文";
  }
  EXPECT_EQ(Tessera::BaseBehaviour::ReadTextFile(path.string()), "# 見出し\n本文");
  EXPECT_TRUE(h.log().Contains("returnSt :# 見出し"));
  std::filesystem::remove(path);
  auto missing = Tessera::BaseBehaviour::ReadTextFile(path.string());
  // rfind with position 0 tests for a prefix. The reason after the last colon comes from the
  // system and is left open.
  EXPECT_EQ(missing.rfind("READ ERROR: " + path.string() + " : ", 0), 0u) << missing;
  auto directory = std::filesystem::temp_directory_path().string();
  auto folder = Tessera::BaseBehaviour::ReadTextFile(directory);
  EXPECT_EQ(folder.rfind("READ ERROR: " + directory + " : ", 0), 0u) << "a directory opens but reads as empty";
}

TEST(BaseBehaviour, SetImageShowsACachedPictureKeepingItsAspectInOpaqueWhite) {
  Harness h;
  engine::sdl::InstallSdlImageDecoder();
  const std::string picture = TESSERA_SOURCE_DIR "/resources/images/back.png";
  const std::string missing = TESSERA_SOURCE_DIR "/resources/images/no_such_picture.png";
  auto& root = h.engine().scene().root();
  auto& shown = root.CreateChild("Shown").AddComponent<engine::Image>();
  auto& absent = root.CreateChild("Absent").AddComponent<engine::Image>();
  auto& gone = root.CreateChild("Gone").AddComponent<engine::Image>();
  // Transparent black differs from the opaque white that a successful load sets, so an image that
  // was left alone can be recognised.
  for (auto* image : {&shown, &absent, &gone}) image->color = {0, 0, 0, 0};

  Tessera::BaseBehaviour::SetImage(&shown, picture);
  Tessera::BaseBehaviour::SetImage(&absent, missing);
  Tessera::BaseBehaviour::SetImage(&gone, picture);
  Tessera::BaseBehaviour::SetImage(nullptr, picture);
  // The node goes away after its load was requested. The finished picture must then be dropped and
  // not written to a destroyed component.
  gone.node().Destroy();
  // The two loads may finish in either order, so the wait asks for both the sprite and the error
  // line.
  ASSERT_TRUE(h.AwaitBackground([&] { return shown.sprite && h.log().Contains("could not be read"); },
                                std::chrono::seconds(10)));
  // Further frames give a late result for the destroyed image the chance to be delivered while the
  // test is still watching.
  h.RunFrames(2);

  // The size is taken from the same file through the same decoder, so the test still holds if the
  // picture is redrawn.
  auto expected = engine::DecodeImage(*Tessera::File::Manager::ReadImageFile(picture));
  ASSERT_TRUE(expected);
  EXPECT_EQ(shown.sprite->texture->width, expected->width);
  EXPECT_EQ(shown.sprite->texture->height, expected->height);
  EXPECT_EQ(shown.sprite->pivot, (engine::Vec2{0.5f, 0.5f}));
  EXPECT_TRUE(shown.preserveAspect);
  EXPECT_EQ(shown.color, (engine::Color{1, 1, 1, 1}));
  EXPECT_EQ(absent.sprite, nullptr);
  EXPECT_FALSE(absent.preserveAspect);
  EXPECT_EQ(absent.color, (engine::Color{0, 0, 0, 0}));
  EXPECT_TRUE(h.log().Contains(missing));
  // The decoder is shared by the process; an empty one takes its place so that later tests do not
  // inherit the SDL decoder.
  engine::InstallImageDecoder({});
}

TEST(BaseBehaviour, ReadTextFileLogsTheFirstFourKilobytesOfALongText) {
  Harness h;
  auto path = std::filesystem::temp_directory_path() / "tessera_read_long_text_test.md";
  const std::string text(10000, 'x');
  std::ofstream(path, std::ios::binary) << text;
  EXPECT_EQ(Tessera::BaseBehaviour::ReadTextFile(path.string()), text) << "the text itself is whole";
  std::filesystem::remove(path);
  EXPECT_TRUE(h.log().Contains("returnSt :" + std::string(4096, 'x') + " … (10000 bytes)"));
  // Together with the line above this fixes the cut: 4096 bytes of the 10000 are logged, and one
  // more x in a row would fail.
  EXPECT_FALSE(h.log().Contains(std::string(4097, 'x')));
}

TEST(BaseBehaviour, QuitAsksTheLoopToEnd) {
  Harness h;
  // Quit returns to its caller, and the request can be read from the engine without running a
  // frame.
  Tessera::BaseBehaviour::Quit();
  EXPECT_EQ(h.engine().QuitRequested(), 0);
}

TEST(ScreenController, SwitchRequestRaisesOnSwitchScreenWithToAndFrom) {
  Harness h;
  auto& screen = h.engine().scene().root().CreateChild("S").AddComponent<Tessera::Screen::Controller>();
  screen.OnSwitchScreenHandler("News", "Home");  // no handler: nothing happens
  std::pair<std::string, std::string> seen;
  // The new screen comes first and the old one second. The names differ, so swapped arguments
  // would show.
  screen.OnSwitchScreen = [&](std::string to, std::string from) { seen = {to, from}; };
  screen.OnSwitchScreenHandler("News", "Home");
  EXPECT_EQ(seen, (std::pair<std::string, std::string>{"News", "Home"}));
}

// A batch on one node that records which tweens reported and how often all had ended.
class TweenBatchTest : public ::testing::Test {
 protected:
  TweenBatchTest() {
    batch.OnEachComplete = [this](const Tessera::TweenArgs& args) { each.push_back(args.id); };
    batch.OnComplete = [this] { ++all; };
  }
  // Starts one tween for the batch. Passing args.onComplete on is what lets the batch hear of the
  // end; a starter that left it out would keep the batch from completing. A missing "time" makes
  // at() throw.
  static engine::TweenHandle Scale(engine::Node& target, const Tessera::TweenArgs& args) {
    return engine::TweenScale(target, {2, 2, 1}, args.values.at("time"), {.onComplete = args.onComplete});
  }

  // The harness is declared first because the initialisers of node and batch use its scene.
  Harness h;
  engine::Node& node = h.engine().scene().root().CreateChild("Picture");
  Tessera::TweenBatch& batch = node.AddComponent<Tessera::TweenBatch>();
  std::vector<int> each;
  int all = 0;
};

TEST_F(TweenBatchTest, ReportsEachTweenWithItsIdAndOnceWhenAllHaveEnded) {
  auto move = [](engine::Node& target, const Tessera::TweenArgs& args) {
    return engine::TweenMove(target, {args.values.at("x"), 0, 0}, args.values.at("time"),
                             {.onComplete = args.onComplete});
  };
  // A tween's id is its place in the list. The move has id 0 and takes 0.3 s, the scale has id 1
  // and takes 0.1 s, so the reports arrive as 1, 0.
  batch.Parallel(node, {{move, {.values = {{"x", 50}, {"time", 0.3f}}}}, {Scale, {.values = {{"time", 0.1f}}}}});
  EXPECT_EQ(batch.completes, (std::vector<bool>{false, false}));
  h.RunFrames(60);
  EXPECT_EQ(each, (std::vector<int>{1, 0}));
  EXPECT_EQ(all, 1);
  EXPECT_EQ(node.localPosition.x, 50);
}

TEST_F(TweenBatchTest, ABatchStartedAgainReportsOnlyItsOwnTweens) {
  batch.Parallel(node, {{Scale, {.values = {{"time", 0.1f}}}}, {Scale, {.values = {{"time", 0.2f}}}},
                        {Scale, {.values = {{"time", 0.3f}}}}});
  // Two frames are about 33 ms, less than the shortest tween of 0.1 s, so all three are still
  // running when the second batch starts.
  h.RunFrames(2);
  batch.Parallel(node, {{Scale, {.values = {{"time", 0.5f}}}}});  // the first batch is still running
  h.RunFrames(60);
  // The old tweens would end at 0.1, 0.2 and 0.3 s with ids 0, 1 and 2, before the new one at 0.5
  // s. Their ids 1 and 2 would also lie outside completes, which now has one element.
  EXPECT_EQ(each, (std::vector<int>{0})) << "the first batch's tweens end, but no longer report";
  EXPECT_EQ(batch.completes, (std::vector<bool>{true}));
  EXPECT_EQ(all, 1);
}

TEST(AnimImage, AdvancesAFrameWhenItsTimeIsExceededAndWraps) {
  Harness h;
  auto& node = h.engine().scene().root().CreateChild("Icon");
  auto& image = node.AddComponent<engine::Image>();
  auto& anim = node.AddComponent<Tessera::AnimImage>();
  for (int i = 0; i < 3; ++i) anim.AnimTargets.push_back(std::make_shared<engine::Texture>());
  anim.TargetImage = &image;
  anim.ChangeFrameSecond = 0.04f;
  std::vector<engine::Texture*> shown;
  for (int i = 0; i < 16; ++i) {
    h.RunFrames(1);
    // Only changes are recorded, so the list gives the order of pictures whatever number of frames
    // each one stays.
    if (shown.empty() || shown.back() != image.sprite->texture.get()) shown.push_back(image.sprite->texture.get());
  }
  // 16.7 ms frames: the sum passes 40 ms on every third frame.
  std::vector<engine::Texture*> expected;
  // Sixteen frames hold the first picture and five changes, one per three frames: six entries,
  // going twice through the three textures.
  for (int i = 0; i < 6; ++i) expected.push_back(anim.AnimTargets[i % 3].get());
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(image.sprite->pivot, (engine::Vec2{0, 0}));
}
