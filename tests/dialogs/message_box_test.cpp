/*
 * Drives message boxes through simulated frames and taps. Alert and Confirm only request a dialog:
 * it becomes MessageBox::instance() in the next frame, fades and scales in, and gets its buttons
 * once it is open. Tests therefore wait with OpenFully, tap a touch area, then check the
 * callback's reports and IsOpen. One dialog is shown at a time, and a new request takes the place
 * of the shown or waiting one.
 */
#include "core/MessageBox.h"
#include "platform/engine/input.h"
#include "tests/dialogs/dialog_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tessera::MessageBox;
using Color = Tessera::MessageBox::ButtonColor;

namespace {

// TextAt and DialogAlpha use the current instance without checking it, so a test must first make
// sure that a dialog is shown.
class MessageBoxTest : public dialogs_test::DialogTest {
 protected:
  // The touch areas of the buttons placed in the shown dialog, first button first.
  static std::vector<engine::Node*> Buttons() {
    // Empty both without a dialog and during the opening, which is what OpenFully polls for. The
    // pointers belong to the shown dialog, so fetch them again after another one opens.
    std::vector<engine::Node*> areas;
    MessageBox* box = MessageBox::instance();
    if (!box) return areas;
    for (auto& child : box->_mainPanel->children())
      if (child->name().ends_with("Button")) areas.push_back(child->Find("TouchArea"));
    return areas;
  }
  static std::string Label(engine::Node* touchArea) {
    return touchArea->FindAnyDepth("Text")->GetComponent<engine::Text>()->text;
  }
  static std::string TextAt(const std::string& path) {
    return MessageBox::instance()->node().Find(path)->GetComponent<engine::Text>()->text;
  }
  static float DialogAlpha() { return MessageBox::instance()->node().GetComponent<engine::CanvasGroup>()->alpha; }
  // Dialogs in the scene that are still in view.
  int ActiveDialogs() {
    int count = 0;
    // A replaced or closed dialog can still be in the tree, switched off, so only active ones
    // count.
    for (auto& top : h.engine().scene().root().children())
      if (top->activeSelf() && top->GetComponent<MessageBox>()) ++count;
    return count;
  }
  // Runs frames until the shown dialog has its buttons in place.
  bool OpenFully() {
    // Cannot be satisfied by the buttons of a dialog just replaced, since a new request clears the
    // instance at once. Gives up after 60 frames and returns false.
    return h.RunUntil([] { return !Buttons().empty(); }, 60);
  }
  // A tap at the centre of `node` through the input system.
  void Tap(engine::Node* node) {
    ASSERT_NE(node, nullptr);
    engine::Vec2 centre = node->worldRect().center();
    // Press and release happen at the same point before a single frame runs, and that frame
    // delivers the click.
    engine::input::PointerDown(centre);
    engine::input::PointerUp(centre);
    h.RunFrames(1);
  }
};

}  // namespace

TEST_F(MessageBoxTest, AnAlertAppearsInTheNextFrameAndTakesPressesOnlyAfterItsOpening) {
  int presses = 0;
  MessageBox::Alert("エラー", "ネットワークを確認してください。\n(Code:00001)", [&] { ++presses; }, "リトライ", Color::Green);
  EXPECT_FALSE(MessageBox::IsOpen());
  h.RunFrames(1);
  ASSERT_TRUE(MessageBox::IsOpen());
  EXPECT_TRUE(MessageBox::IsModal());
  EXPECT_EQ(TextAt("FadeMask/MainPanel/Caption/Text"), "エラー");
  EXPECT_EQ(TextAt("FadeMask/MainPanel/Message/Text"), "ネットワークを確認してください。\n(Code:00001)");
  EXPECT_TRUE(h.log().Contains("★MessageBox Alert!!!"));
  EXPECT_TRUE(h.log().Contains("show dialog:エラー/ネットワークを確認してください。\n(Code:00001)"));
  EXPECT_TRUE(h.log().Contains("fadein message"));

  // 0.15 s into the opening: half transparent, scaled down, no buttons yet.
  h.RunFrames(9);
  EXPECT_GT(DialogAlpha(), 0.5f);
  EXPECT_LT(DialogAlpha(), 1.f);
  EXPECT_LT(MessageBox::instance()->_mainPanel->localScale.x, 1.f);
  EXPECT_TRUE(Buttons().empty());

  // By 0.25 s it is open: the button sits in the panel at its place.
  h.RunFrames(4);
  ASSERT_EQ(Buttons().size(), 1u);
  EXPECT_FLOAT_EQ(DialogAlpha(), 1.f);
  EXPECT_FLOAT_EQ(MessageBox::instance()->_mainPanel->localScale.x, 1.f);
  // The touch area is a child of the button, whose name is its colour followed by "Button".
  engine::Node* button = Buttons()[0]->parent();
  EXPECT_EQ(button->name(), "GreenButton");
  EXPECT_EQ(button->localPosition, (engine::Vec3{0, -158, 0}));
  EXPECT_EQ(Label(Buttons()[0]), "リトライ");

  Tap(Buttons()[0]);
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(h.log().Contains("Click button : Green"));
  // The tap closes the dialog within the frame that handles it, with no closing animation to wait
  // for.
  EXPECT_FALSE(MessageBox::IsOpen());
  EXPECT_FALSE(MessageBox::IsModal());
  h.RunFrames(1);
  EXPECT_EQ(ActiveDialogs(), 0);
}

TEST_F(MessageBoxTest, ATapDuringTheOpeningDoesNothing) {
  int presses = 0;
  MessageBox::Alert("確認", "message", [&] { ++presses; });
  h.RunFrames(3);
  // Where the button will be: the centre of the panel, 158 below it.
  engine::Vec2 centre = MessageBox::instance()->_mainPanel->worldRect().center();
  // World y points up, so 158 below the centre is a subtraction. The tap has to land on the
  // button's later place, or its being ignored would prove nothing.
  engine::input::PointerDown({centre.x, centre.y - 158});
  engine::input::PointerUp({centre.x, centre.y - 158});
  h.RunFrames(1);
  EXPECT_EQ(presses, 0);
  ASSERT_TRUE(OpenFully());
  Tap(Buttons()[0]);
  EXPECT_EQ(presses, 1);
}

TEST_F(MessageBoxTest, EmptyButtonTextsReadOkAndCancel) {
  MessageBox::Alert("caption", "message");
  ASSERT_TRUE(OpenFully());
  EXPECT_EQ(Label(Buttons()[0]), "Ok");

  // Replaces the alert, which is still open, without a tap on it.
  MessageBox::Confirm("caption", "message");
  ASSERT_TRUE(OpenFully());
  ASSERT_EQ(Buttons().size(), 2u);
  EXPECT_EQ(Label(Buttons()[0]), "Ok");
  EXPECT_EQ(Label(Buttons()[1]), "Cancel");
  // A lone button sits at x = 0; a pair is placed 95 to either side, with the first on the left.
  EXPECT_EQ(Buttons()[0]->parent()->localPosition, (engine::Vec3{-95, -158, 0}));
  EXPECT_EQ(Buttons()[1]->parent()->localPosition, (engine::Vec3{95, -158, 0}));
}

TEST_F(MessageBoxTest, ANewAlertReplacesTheShownOneAtOnce) {
  MessageBox::Alert("first", "one");
  ASSERT_TRUE(OpenFully());
  // Kept to inspect the old dialog right after its replacement. Once a frame has run, only the
  // address is compared, not followed.
  MessageBox* first = MessageBox::instance();

  MessageBox::Alert("second", "two", [] {}, "", Color::Red);
  EXPECT_FALSE(MessageBox::IsOpen());
  EXPECT_FALSE(first->node().activeSelf());
  h.RunFrames(1);
  ASSERT_TRUE(MessageBox::IsOpen());
  EXPECT_NE(MessageBox::instance(), first);
  EXPECT_EQ(TextAt("FadeMask/MainPanel/Caption/Text"), "second");
  // A nearly transparent dialog shows that the opening starts over instead of carrying on from the
  // fully open one.
  EXPECT_LT(DialogAlpha(), 0.2f) << "the new dialog runs its own opening";
  EXPECT_EQ(ActiveDialogs(), 1);
  ASSERT_TRUE(OpenFully());
  EXPECT_EQ(Buttons()[0]->parent()->name(), "RedButton");
}

TEST_F(MessageBoxTest, TwoAlertsInOneFrameShowOnlyTheLaterOne) {
  // No frame runs between the calls, so the first request is dropped before it is ever shown.
  MessageBox::Alert("first", "one");
  MessageBox::Alert("second", "two");
  ASSERT_TRUE(OpenFully());
  EXPECT_EQ(ActiveDialogs(), 1);
  EXPECT_EQ(TextAt("FadeMask/MainPanel/Caption/Text"), "second");
}

// `pressed` is an index into Buttons(): 0 is the confirming button, 1 the cancelling one.
struct ConfirmCase {
  Color ok, cancel;
  int pressed;
  bool expected;
};

TEST_F(MessageBoxTest, AConfirmationReportsTrueForTheFirstButtonWhateverTheColours) {
  // Red with Blue, and Purple twice, show that the result follows the button's position and not
  // its colour.
  const ConfirmCase cases[] = {
      {Color::Blue, Color::Gray, 0, true},  {Color::Blue, Color::Gray, 1, false},
      {Color::Red, Color::Blue, 0, true},   {Color::Red, Color::Blue, 1, false},
      {Color::Purple, Color::Purple, 0, true}, {Color::Purple, Color::Purple, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.ok)) + "/" + std::to_string(int(c.cancel)) + " pressed " + std::to_string(c.pressed));
    // Without this, a "Button Action : 0" logged by an earlier case would satisfy the check of a
    // later one.
    h.log().Clear();
    std::vector<bool> reports;
    MessageBox::Confirm("確認", "保存せずに編集を終了しますか？", [&](bool ok) { reports.push_back(ok); }, "Yes", "キャンセル",
                        c.ok, c.cancel);
    ASSERT_TRUE(OpenFully());
    ASSERT_EQ(Buttons().size(), 2u);
    Tap(Buttons()[c.pressed]);
    // Comparing the whole list also proves that the callback ran exactly once.
    EXPECT_EQ(reports, std::vector<bool>{c.expected});
    EXPECT_TRUE(h.log().Contains("Button Action : " + std::to_string(c.pressed)));
    // The name logged is that of the pressed button's colour: for Red and Blue with button 1
    // pressed, it is the name of Blue.
    EXPECT_TRUE(h.log().Contains(std::string("Click button : ") + MessageBox::ButtonNames[size_t(c.pressed == 0 ? c.ok : c.cancel)]));
    EXPECT_FALSE(MessageBox::IsOpen());
  }
}

TEST_F(MessageBoxTest, ACallbackReturningFalseLeavesTheDialogOpenWithInertButtons) {
  int calls = 0;
  // A callback that returns bool decides whether the dialog closes. After the first tap the
  // buttons stop responding, even though the dialog stays.
  MessageBox::Alert("エラー", "message", [&] { ++calls; return false; });
  ASSERT_TRUE(OpenFully());
  Tap(Buttons()[0]);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(MessageBox::IsOpen());
  Tap(Buttons()[0]);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(MessageBox::IsOpen());

  std::vector<bool> reports;
  MessageBox::Confirm("確認", "message", [&](bool ok) { reports.push_back(ok); return false; });
  ASSERT_TRUE(OpenFully());
  // Cancel is tapped first, so the single `false` shows that one press disables both buttons.
  Tap(Buttons()[1]);
  Tap(Buttons()[0]);
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_TRUE(MessageBox::IsOpen());
}

TEST_F(MessageBoxTest, AMissingDecisionKeepsTheDialogOpenAndAMissingActionClosesIt) {
  // The type is spelled out because an empty callback has no return type to tell the two kinds
  // apart. An empty decision counts as a refusal to close; an empty action lets the dialog close.
  MessageBox::Alert("caption", "message", MessageBox::AlertDecision{});
  ASSERT_TRUE(OpenFully());
  Tap(Buttons()[0]);
  EXPECT_TRUE(MessageBox::IsOpen());

  MessageBox::Alert("caption", "message", MessageBox::AlertAction{});
  ASSERT_TRUE(OpenFully());
  Tap(Buttons()[0]);
  EXPECT_FALSE(MessageBox::IsOpen());
}

TEST_F(MessageBoxTest, ACallbackMayOpenTheNextDialog) {
  int retries = 0;
  // The callback opens the next dialog while the tapped one is still handling its press, and
  // closing the old one must not take the new one with it. The function is captured by reference,
  // so it has to outlive every tap.
  std::function<void()> showNetworkError = [&] {
    MessageBox::Alert("エラー", "again", [&] { ++retries; showNetworkError(); }, "リトライ", Color::Green);
  };
  showNetworkError();
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(OpenFully());
    Tap(Buttons()[0]);
    EXPECT_EQ(retries, round);
  }
  ASSERT_TRUE(OpenFully());
  EXPECT_EQ(ActiveDialogs(), 1);
}

TEST_F(MessageBoxTest, HideClosesAtOnceAndDoesNothingWithoutADialog) {
  MessageBox::Hide();
  EXPECT_FALSE(MessageBox::IsOpen());
  MessageBox::Alert("caption", "message");
  // Two frames put Hide in the middle of the opening; the 20 frames after it show that the
  // interrupted opening does not bring the dialog back.
  h.RunFrames(2);
  MessageBox::Hide();
  EXPECT_FALSE(MessageBox::IsOpen());
  EXPECT_EQ(ActiveDialogs(), 0);
  h.RunFrames(20);
  EXPECT_FALSE(MessageBox::IsOpen());
}

TEST_F(MessageBoxTest, AButtonLabelFromAMissingKeyAbandonsTheAlert) {
  Tessera::Localize::Datas.clear();
  // The default label is looked up inside Alert itself, so the exception reaches the caller and no
  // request is left for the next frames.
  EXPECT_THROW(MessageBox::Alert("caption", "message"), Tessera::MissingTranslation);
  h.RunFrames(2);
  EXPECT_FALSE(MessageBox::IsOpen());
}
