// Hit testing, taps and drags through the queued input of the frame loop.
#include "platform/engine/input.h"
#include "platform/engine/ui/camera.h"
#include "platform/engine/ui/scroll_view.h"
#include "tests/ui/ui_fixture.h"

#include <functional>
#include <vector>

namespace tessera::testing {
namespace {

using engine::Node;
using engine::Vec2;
namespace input = engine::input;

// Lies inside the full-screen buttons the tests tap here. Nodes placed 200 wide at x 160 and x 480
// cover 60 to 260 and 380 to 580, so this point falls in the gap between them.
constexpr Vec2 kCenter{320, 568};

class InputTest : public UiTest {};

// A button "Back" covered by a full-screen button "Cover" inside a group
// node; each case changes the cover's side and says who gets the tap.
struct CoverCase {
  const char* name;
  // Runs once the tree is built but before Layout(), so the tap meets the changed tree.
  std::function<void(Node& group, Node& cover)> change;
  // False means that "Back" must get the tap. Each case checks both counters, so a tap that
  // reaches both buttons, or neither, fails.
  bool coverClicked;
};

// "Back" is created before "Group", so the cover, inside the later sibling, lies over it. "Back"
// can be clicked only if the change makes the hit test pass over the cover.
TEST_F(InputTest, TouchReachesWhatIsBehindCoversThatLetItThrough) {
  const CoverCase cases[] = {
      {"blocking group", [](Node&, Node&) {}, true},
      {"group not blocking", [](Node& g, Node&) { g.AddComponent<engine::CanvasGroup>().blocksRaycasts = false; }, false},
      {"group not blocking, nested group ignoring it",
       [](Node& g, Node& c) {
         // The outer group alone would let the tap through, as the case before shows. The cover's
         // own group keeps its default blocking and cuts itself off from the outer one, so the
         // cover takes the tap again.
         g.AddComponent<engine::CanvasGroup>().blocksRaycasts = false;
         c.AddComponent<engine::CanvasGroup>().ignoreParentGroups = true;
       },
       true},
      {"group not blocking but disabled",
       [](Node& g, Node&) {
         // The flag is set to the value that lets touches through and the component is then
         // switched off: a disabled group must count as if it were not there.
         auto& group = g.AddComponent<engine::CanvasGroup>();
         group.blocksRaycasts = false;
         group.SetEnabled(false);
       },
       true},
      {"cover inactive", [](Node&, Node& c) { c.SetActive(false); }, false},
      {"group inactive", [](Node& g, Node&) { g.SetActive(false); }, false},
      {"image not a raycast target", [](Node&, Node& c) { c.GetComponent<engine::Image>()->raycastTarget = false; }, false},
      {"image disabled", [](Node&, Node& c) { c.GetComponent<engine::Image>()->SetEnabled(false); }, false},
      {"camera above switched off", [](Node& g, Node&) { g.AddComponent<engine::Camera>().SetOn(false); }, false},
      {"camera above on", [](Node& g, Node&) { g.AddComponent<engine::Camera>(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new canvas for each case keeps the groups, cameras and disabled components of one case
    // from deciding the next.
    auto& root = FreshCanvas();
    int backClicks = 0, coverClicks = 0;
    CountingButton(root, "Back", backClicks);
    auto& group = root.CreateChild("Group");
    Stretch(group);
    auto& cover = CountingButton(group, "Cover", coverClicks);
    c.change(group, cover);
    Layout();

    Tap(kCenter);
    EXPECT_EQ(coverClicks, c.coverClicked ? 1 : 0);
    EXPECT_EQ(backClicks, c.coverClicked ? 0 : 1);
  }
}

// Two full-screen canvases with a button each: "Dialog" first in the tree
// with sorting order 200, "Screen" after it with order 0. Each case changes
// them and says whether the dialog, drawn on top, takes the tap.
struct CanvasOrderCase {
  const char* name;
  // Gets the two canvas nodes themselves; a case that needs the node above the dialog reaches it
  // through parent().
  std::function<void(Node& dialog, Node& screen)> change;
  bool dialogClicked;
};

// The dialog comes earlier in the tree, so going by tree order alone would pick the screen. The
// first case therefore proves that sorting order comes first, and the second, with both at 0, that
// tree order settles a tie.
TEST_F(InputTest, TouchGoesToTheCanvasDrawnOnTop) {
  const CanvasOrderCase cases[] = {
      {"higher order earlier in the tree", [](Node&, Node&) {}, true},
      {"equal orders: the later one", [](Node& d, Node&) { d.GetComponent<engine::Canvas>()->sortingOrder = 0; }, false},
      {"lower order", [](Node&, Node& s) { s.GetComponent<engine::Canvas>()->sortingOrder = 300; }, false},
      {"negative order under the default",
       [](Node& d, Node&) { d.GetComponent<engine::Canvas>()->sortingOrder = -1; }, false},
      {"top canvas disabled", [](Node& d, Node&) { d.GetComponent<engine::Canvas>()->SetEnabled(false); }, false},
      {"top canvas inactive", [](Node& d, Node&) { d.SetActive(false); }, false},
      {"top canvas lets touches through",
       [](Node& d, Node&) { d.AddComponent<engine::CanvasGroup>().blocksRaycasts = false; }, false},
      {"top canvas under a group that lets touches through",
       [](Node& d, Node&) { d.parent()->AddComponent<engine::CanvasGroup>().blocksRaycasts = false; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own canvases right under the scene root, so it resets the engine and
    // fetches the root again instead of using the fixture's canvas.
    engine::Engine::the().Reset();
    // Carries no canvas of its own. It gives the dialog a parent that "Screen" does not share, so
    // the last case can put a group above the dialog without affecting the screen.
    auto& top = engine::Engine::the().scene().root().CreateChild("Overlay");
    Stretch(top);
    int dialogClicks = 0, screenClicks = 0;
    auto& dialog = top.CreateChild("Dialog");
    Stretch(dialog);
    dialog.AddComponent<engine::Canvas>().sortingOrder = 200;
    CountingButton(dialog, "DialogButton", dialogClicks);
    auto& screen = engine::Engine::the().scene().root().CreateChild("Screen");
    Stretch(screen);
    screen.AddComponent<engine::Canvas>();
    CountingButton(screen, "ScreenButton", screenClicks);
    c.change(dialog, screen);
    Layout();

    // Asking the hit test first tells a wrong target apart from a right target whose click got
    // lost. The null check has to stop the test, because the name is read from the result.
    Node* hit = input::HitTest(kCenter);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name(), c.dialogClicked ? "DialogButton" : "ScreenButton");
    Tap(kCenter);
    EXPECT_EQ(dialogClicks, c.dialogClicked ? 1 : 0);
    EXPECT_EQ(screenClicks, c.dialogClicked ? 0 : 1);
  }
}

// Positions are centres: First covers x 200 to 400, Second 300 to 500, and Child 275 to 325, all
// of them around y 500. So 290 is on Child and First, while 310 is on all three.
TEST_F(InputTest, HitTestTakesTheTopmostNodeAndOnlyBelowACanvas) {
  int clicks = 0;
  auto& first = Place(canvas, "First", {300, 500}, {200, 200});
  first.AddComponent<engine::Image>();
  auto& second = Place(canvas, "Second", {400, 500}, {200, 200});
  second.AddComponent<engine::Image>();
  auto& child = Place(first, "Child", {100, 100}, {50, 50});  // centred in First
  child.AddComponent<engine::Image>();
  // Has all that a tap needs, an image, a button and the full area, except a canvas above it. The
  // point {20, 20} lies on none of the other nodes, so a hit there could come from this one alone.
  auto& outside = engine::Engine::the().scene().root().CreateChild("NoCanvas");
  Stretch(outside);
  outside.AddComponent<engine::Image>();
  outside.AddComponent<engine::Button>().onClick.AddListener([&] { ++clicks; });
  Layout();

  EXPECT_EQ(input::HitTest({250, 500}), &first);   // First only
  EXPECT_EQ(input::HitTest({350, 500}), &second);  // both: the later sibling is drawn on top
  EXPECT_EQ(input::HitTest({480, 500}), &second);
  EXPECT_EQ(input::HitTest({290, 500}), &child);   // a child is drawn over its parent
  EXPECT_EQ(input::HitTest({310, 500}), &second);  // and under its parent's later siblings
  EXPECT_EQ(input::HitTest({20, 20}), nullptr);  // under no canvas
  Tap({20, 20});
  EXPECT_EQ(clicks, 0);
}

TEST_F(InputTest, TapNeedsDownAndUpOnTheSameTarget) {
  int aClicks = 0, bClicks = 0;
  auto& a = Place(canvas, "A", {160, 568}, {200, 200});
  a.AddComponent<engine::Image>();
  a.AddComponent<engine::Button>().onClick.AddListener([&] { ++aClicks; });
  auto& b = Place(canvas, "B", {480, 568}, {200, 200});
  b.AddComponent<engine::Image>();
  b.AddComponent<engine::Button>().onClick.AddListener([&] { ++bClicks; });
  // Centred in A, it covers x 110 to 210 and y 548 to 588. Presses at A's centre therefore land on
  // the label too, and the click has to be found by going up from it.
  auto& label = Place(a, "Label", {100, 100}, {100, 40});  // a child without a button of its own
  label.AddComponent<engine::Image>();
  Layout();

  Tap({160, 568});
  EXPECT_EQ(aClicks, 1);
  Tap({150, 570});  // on the label: the button above it clicks
  EXPECT_EQ(aClicks, 2);
  // The second argument is an offset: 160 + 320 = 480, the centre of B. Neither the pressed button
  // nor the one under the release may click.
  Drag({160, 568}, {320, 0});  // released over B
  EXPECT_EQ(aClicks, 2);
  EXPECT_EQ(bClicks, 0);
  // Without anything to drag, moving around on the button still taps it.
  Drag({160, 568}, {40, 30});
  EXPECT_EQ(aClicks, 3);

  a.GetComponent<engine::Button>()->interactable = false;
  Tap({160, 568});
  EXPECT_EQ(aClicks, 3);
}

// Input is queued, so the frame after the press is needed for the button to be held before it is
// destroyed. The next frame passes without it, and the release must then cope with a pressed node
// that no longer exists.
TEST_F(InputTest, ButtonDestroyedWhilePressedDoesNotClick) {
  int clicks = 0;
  auto& button = CountingButton(canvas, "Button", clicks);
  Layout();
  input::PointerDown(kCenter);
  Frames(1);
  button.Destroy();
  Frames(1);
  input::PointerUp(kCenter);
  Frames(1);
  EXPECT_EQ(clicks, 0);
}

// One button "A" on the left; each case presses it, does something, and says
// how it looks then, after letting go, and whether it clicked.
struct HoldCase {
  const char* name;
  // Called when the press has already been handled. It may queue more pointer moves or change the
  // button; one frame later the look is compared with held.
  std::function<void(UiTest& test, Node& button)> during;
  engine::Button::Look held;
  // The release has a position of its own and so can decide the click: the case that moves off the
  // button also lets go beside it.
  Vec2 releaseAt;
  int clicks;
};

TEST_F(InputTest, AHeldButtonLooksPressedOnlyWhileThePointerHoldsItOverIt) {
  using Look = engine::Button::Look;
  const Vec2 onA{160, 568}, beside{480, 568};
  const HoldCase cases[] = {
      {"held still", [](UiTest&, Node&) {}, Look::Pressed, onA, 1},
      {"moved off it", [&](UiTest&, Node&) { input::PointerMove(beside); }, Look::Normal, beside, 0},
      {"moved off and back", [&](UiTest&, Node&) {
         // Both moves are queued before the next frame, so the look is checked after the return.
         // The last point, x 180, is still on A, which ends at 260.
         input::PointerMove(beside);
         input::PointerMove(onA + Vec2{20, 0});
       }, Look::Pressed, onA, 1},
      {"made inert", [](UiTest&, Node& b) { b.GetComponent<engine::Button>()->interactable = false; }, Look::Normal, onA, 0},
      {"under an inert group", [](UiTest&, Node& b) { b.AddComponent<engine::CanvasGroup>().interactable = false; },
       Look::Normal, onA, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& root = FreshCanvas();
    int clicks = 0;
    auto& a = Place(root, "A", onA, {200, 200});
    a.AddComponent<engine::Image>();
    auto& button = a.AddComponent<engine::Button>();
    button.onClick.AddListener([&] { ++clicks; });
    Layout();
    EXPECT_EQ(button.look(), Look::Normal);
    input::PointerDown(onA);
    Frames(1);
    EXPECT_EQ(button.look(), Look::Pressed) << "pressed";
    c.during(*this, a);
    Frames(1);
    EXPECT_EQ(button.look(), c.held);
    input::PointerUp(c.releaseAt);
    Frames(1);
    // No mouse hovers in this test, so a released button goes back to Normal, not to Hovered as in
    // the mouse test below.
    EXPECT_EQ(button.look(), Look::Normal) << "let go";
    EXPECT_EQ(clicks, c.clicks);
  }
}

TEST_F(InputTest, TheMouseLightensTheInteractableButtonUnderItAndSaysWhatCanBeTapped) {
  using Look = engine::Button::Look;
  int clicks = 0;
  auto& a = Place(canvas, "A", {160, 568}, {200, 200});
  a.AddComponent<engine::Image>();
  auto& button = a.AddComponent<engine::Button>();
  button.onClick.AddListener([&] { ++clicks; });
  // Has an image but no button: it can be hit, yet it must not count as tappable.
  auto& plain = Place(canvas, "Picture", {480, 568}, {200, 200});
  plain.AddComponent<engine::Image>();
  Layout();

  struct Step {
    const char* name;
    std::function<void()> act;
    Look look;
    bool tappable;
  };
  // The steps run in order on the same button, and each starts from the state the one before left.
  // While the button is made inert or moved, no mouse event is sent, so the hover has to be worked
  // out anew without one. At x 800 the button covers 700 to 900, far from the mouse at 160.
  const Step steps[] = {
      {"over the button", [] { input::MouseHover({160, 568}); }, Look::Hovered, true},
      {"pressed", [] { input::PointerDown({160, 568}); }, Look::Pressed, true},
      {"let go", [] { input::PointerUp({160, 568}); }, Look::Hovered, true},
      {"over a picture", [] { input::MouseHover({480, 568}); }, Look::Normal, false},
      {"back over the button", [] { input::MouseHover({160, 600}); }, Look::Hovered, true},
      {"the button made inert", [&] { button.interactable = false; }, Look::Normal, false},
      {"inert no more", [&] { button.interactable = true; }, Look::Hovered, true},
      {"the button moved away under the mouse", [&] { a.localPosition.x = 800; }, Look::Normal, false},
      {"back under it", [&] { a.localPosition.x = 160; }, Look::Hovered, true},
      {"the mouse left the window", [] { input::MouseLeft(); }, Look::Normal, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    Frames(2);  // what lies under the mouse is found on the layout of the frame before
    EXPECT_EQ(button.look(), step.look);
    EXPECT_EQ(input::PointerOverTappable(), step.tappable);
  }
  EXPECT_EQ(clicks, 1) << "only the press and release tapped; hovering never does";
  // Ends the life of both a and button, so from here on only the input system may be asked.
  // Hovering the place where A stood must find nothing to tap.
  a.DestroyImmediate();  // hovered and gone
  input::MouseHover({160, 568});
  Frames(1);
  EXPECT_FALSE(input::PointerOverTappable());
}

// A vertical scroll view with a 200-unit viewport over content 1000 high and
// a button in the content.
class ScrollInputTest : public UiTest {
 protected:
  // Expects the fixture to hold nodes named "Scroll", "Content" and "Item", the last with a
  // button, since the lookups are dereferenced unchecked. The closing frame lets the tests send
  // input at once.
  ScrollInputTest() {
    auto& root = LoadFixture("button_in_scroll_view");
    scroll = root.FindAnyDepth("Scroll")->GetComponent<engine::ScrollView>();
    content = root.FindAnyDepth("Content");
    root.FindAnyDepth("Item")->GetComponent<engine::Button>()->onClick.AddListener([this] { ++clicks; });
    Frames(1);
  }
  // Plain pointers into the loaded tree, set by the constructor.
  engine::ScrollView* scroll;
  Node* content;
  int clicks = 0;
};

TEST_F(ScrollInputTest, PressOnButtonThatMovesPastTheThresholdScrollsAndDoesNotClick) {
  ASSERT_NE(scroll, nullptr);
  Vec2 onItem{320, 600};
  ASSERT_EQ(input::HitTest(onItem)->name(), "Item");

  Drag(onItem, {0, 6}, 3);  // within the threshold: a tap
  EXPECT_EQ(clicks, 1);
  EXPECT_FLOAT_EQ(content->localPosition.y, 0);

  Drag(onItem, {0, 60}, 6);
  EXPECT_EQ(clicks, 1);
  // Just a lower bound, as the coasting adds a distance this test does not fix. The test of exact
  // following measures before the release instead.
  EXPECT_GT(content->localPosition.y, 55);  // followed the finger, then coasted on
}

TEST_F(ScrollInputTest, APressThatTurnsIntoADragNoLongerLooksPressed) {
  auto& item = *content->FindAnyDepth("Item")->GetComponent<engine::Button>();
  input::PointerDown({320, 600});
  input::PointerMove({320, 606});  // within the threshold, still on the item
  Frames(1);
  EXPECT_EQ(item.look(), engine::Button::Look::Pressed);
  input::PointerMove({320, 640});
  Frames(1);
  EXPECT_EQ(item.look(), engine::Button::Look::Normal);
  // Just 2 units from the press, well within the threshold. Once begun, a drag stays a drag: the
  // button does not look pressed again, and the release on it does not click.
  input::PointerMove({320, 602});  // back where it was pressed, but it is a drag now
  Frames(1);
  EXPECT_EQ(item.look(), engine::Button::Look::Normal);
  input::PointerUp({320, 602});
  Frames(1);
  EXPECT_EQ(clicks, 0);
}

// Both moves are handled in one frame and add up: 700 - 600 = 100. The distance covered before the
// threshold counts too, so the content does not lag behind the pointer. The position is read
// before the release, as coasting could change it.
TEST_F(ScrollInputTest, ContentFollowsThePointerExactlyWhileDragging) {
  input::PointerDown({320, 600});
  input::PointerMove({320, 640});
  input::PointerMove({320, 700});
  Frames(1);
  EXPECT_FLOAT_EQ(content->localPosition.y, 100);
  EXPECT_FLOAT_EQ(content->localPosition.x, 0);  // vertical only
  input::PointerUp({320, 700});
  Frames(1);
}

TEST_F(ScrollInputTest, ContentOutsideTheViewportTakesNoTouches) {
  // Scrolled up by 150, the item (the content's top 150) lies just above the viewport.
  content->localPosition.y = 150;
  Layout();
  // Height 720 is where 570 was before the shift, so without clipping the point would be on the
  // item.
  EXPECT_EQ(input::HitTest({320, 720}), nullptr);
  Tap({320, 720});
  EXPECT_EQ(clicks, 0);
  EXPECT_NE(scroll->node().GetComponent<engine::RectMask>(), nullptr);  // the renderer clips there too
}

// Window covers x 220 to 420 and y 468 to 668; Big, centred in it, reaches from y 268 to 868. The
// point at y 800 is thus on Big but outside the mask.
TEST_F(InputTest, MaskedNodeHidesChildrenOutsideIt) {
  int clicks = 0;
  Node& window = Place(canvas, "Window", {320, 568}, {200, 200});
  auto& mask = window.AddComponent<engine::RectMask>();
  Node& big = Place(window, "Big", {100, 100}, {600, 600});
  big.AddComponent<engine::Image>();
  big.AddComponent<engine::Button>().onClick.AddListener([&] { ++clicks; });
  Layout();
  EXPECT_EQ(input::HitTest({320, 568}), &big);
  EXPECT_EQ(input::HitTest({320, 800}), nullptr);
  mask.SetEnabled(false);
  // No new Layout() comes between: the hit test has to heed the mask's enabled state at the time
  // it is asked.
  EXPECT_EQ(input::HitTest({320, 800}), &big);
}

// Records what the input system hands to a drag handler.
class RecordingDragHandler : public engine::Component, public engine::DragHandler {
 public:
  // One entry per call, in the order received, so a test can compare the whole sequence at once.
  std::vector<std::string> calls;
  void OnBeginDrag(Vec2 p) override { calls.push_back("begin " + Describe(p)); }
  void OnDrag(Vec2 p) override { calls.push_back("drag " + Describe(p)); }
  void OnEndDrag(Vec2 p) override { calls.push_back("end " + Describe(p)); }

 private:
  // Cuts the coordinates to whole numbers, which loses nothing for the whole-numbered points used
  // here.
  static std::string Describe(Vec2 p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }
};

// The handler sits on the hit node itself, nearer than the scroll view above it.
TEST_F(ScrollInputTest, DragGoesToTheNearestHandlerAboveTheHitNode) {
  auto& handler = content->FindAnyDepth("Item")->AddComponent<RecordingDragHandler>();
  input::PointerDown({320, 600});
  input::PointerMove({320, 605});  // not yet a drag
  input::PointerMove({320, 620});
  input::PointerMove({330, 640});
  input::PointerUp({330, 650});
  Frames(1);
  // The drag begins at the press point, 600, not where the threshold was passed, and the move to
  // 605 is not reported. The release at 650, beyond the last move, gives one more drag before the
  // end. All five events were queued for one frame, yet no move is merged into another.
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 320,600", "drag 320,620", "drag 330,640",
                                                     "drag 330,650", "end 330,650"}));
  EXPECT_FLOAT_EQ(content->localPosition.y, 0);  // the scroll view above got nothing
  EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace tessera::testing
