// Scroll view movement, slider, input field, screen fade.
#include "platform/clipboard.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/screen_fade.h"
#include "platform/engine/ui/scroll_view.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text_layout.h"
#include "platform/sdl/sdl_fonts.h"
#include "tests/ui/ui_fixture.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessera::testing {
namespace {

using engine::Node;
using engine::Vec2;
namespace input = engine::input;

// A vertical scroll view 640 x 400 (canvas y 368..768) over content 2000 high.
class ScrollViewTest : public UiTest {
 protected:
  ScrollViewTest() {
    Node& node = Place(canvas, "Scroll", {320, 568}, {640, 400});
    node.AddComponent<engine::Image>();
    view = &node.AddComponent<engine::ScrollView>();
    content = &node.CreateChild("Content");
    // The anchors span the view's top edge and the pivot is the content's top, so localPosition.y
    // is 0 with the top showing and grows as the content moves up, to 2000 - 400 = 1600 with the
    // bottom in view. The position checks below rest on this.
    content->rect.anchorMin = {0, 1};
    content->rect.anchorMax = {1, 1};
    content->rect.pivot = {0.5f, 1};
    content->rect.sizeDelta = {0, 2000};
    view->content = content;
    view->horizontal = false;
    view->onValueChanged += [this](Vec2) { ++changes; };
    // A frame runs before any gesture, so the view and its content have been laid out by the time
    // a test presses on them.
    Frames(1);
  }
  // Moves the pointer dy in four equal steps, one a frame, and lifts without a pause so that the
  // content still has speed. A dy of 200 gives 50 units a frame, or 3000 a second. Unlike Tap and
  // Drag, no frame follows the lift: the caller's next Frames call handles it and decides how much
  // coasting is seen.
  void Flick(float dy) {
    input::PointerDown({320, 500});
    for (int i = 1; i <= 4; ++i) {
      input::PointerMove({320, 500 + dy * i / 4});
      Frames(1);
    }
    input::PointerUp({320, 500 + dy});
  }
  // Both pointers lead into the canvas's node tree and are not owned here. A test that destroys
  // the view's node must not use them afterwards.
  engine::ScrollView* view;
  Node* content;
  int changes = 0;
};

TEST_F(ScrollViewTest, InertiaCarriesTheContentOnAndSlowsItDown) {
  Flick(200);
  Frames(1);
  float afterDrag = content->localPosition.y;
  float speed = view->velocity().y;
  // The finger moved at 3000 units a second, so this asks for only a third of that speed to
  // survive the release.
  EXPECT_GT(speed, 1000);
  Frames(10);
  EXPECT_GT(content->localPosition.y, afterDrag + 50);
  EXPECT_LT(view->velocity().y, speed);
  // The velocity has to reach exactly zero within the bound, not just become small. Otherwise the
  // content would go on creeping and the comparison with rest below would not hold.
  EXPECT_TRUE(harness.RunUntil([&] { return view->velocity().y == 0; }, 600));
  float rest = content->localPosition.y;
  Frames(5);
  EXPECT_FLOAT_EQ(content->localPosition.y, rest);
  // The flick has only four moves, so more than 10 calls means that coasting frames report their
  // changes too.
  EXPECT_GT(changes, 10);
}

TEST_F(ScrollViewTest, StopMovementStopsTheCoastingWhereItIs) {
  Flick(200);
  Frames(2);
  view->StomMovement();
  float at = content->localPosition.y;
  Frames(10);
  EXPECT_FLOAT_EQ(content->localPosition.y, at);
  EXPECT_EQ(view->velocity(), (Vec2{0, 0}));
}

TEST_F(ScrollViewTest, ElasticEndsPullBackAndResistWhileDragged) {
  input::PointerDown({320, 500});
  input::PointerMove({320, 400});  // pulls the content down past its top
  Frames(1);
  // The finger went down 100 units, so an end without resistance would put the content at -100.
  // The two bounds ask for movement past the end, but less than the finger's.
  float pulled = content->localPosition.y;
  EXPECT_LT(pulled, 0);
  EXPECT_GT(pulled, -100);  // resisted
  input::PointerUp({320, 400});
  // One second for the spring to bring the content home. The 0.5 tolerance allows for a pull that
  // closes in on the end gradually, while the clamped case below gets 0.001.
  Frames(60);
  EXPECT_NEAR(content->localPosition.y, 0, 0.5);

  view->movementType = engine::ScrollView::MovementType::Clamped;
  Flick(-300);
  Frames(30);
  EXPECT_NEAR(content->localPosition.y, 0, 0.001);
}

TEST_F(ScrollViewTest, NormalizedPositionRunsFromBottomToTop) {
  EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 1);  // showing the top
  // The content is moved directly, without telling the view, so the normalized position has to
  // come from where the content is now: 1 - 1600 / 1600 = 0. In the same way, 0.5 below means 800.
  content->localPosition.y = 1600;                        // the bottom in view
  EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 0);
  view->SetVerticalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(content->localPosition.y, 800);
  view->SetNormalizedPosition({0, 1});
  EXPECT_FLOAT_EQ(content->localPosition.y, 0);
  EXPECT_FLOAT_EQ(content->localPosition.x, 0);  // horizontal scrolling is off
  // With 100 units of content in a view of 400 the range 100 - 400 is negative. Asking for the
  // bottom must then leave the content at 0 and not move it by that negative amount.
  content->rect.sizeDelta.y = 100;  // shorter than the view: it stays at the top
  view->SetVerticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(content->localPosition.y, 0);
  engine::Rect viewport = view->ViewportWorldRect();
  EXPECT_EQ(viewport, (engine::Rect{0, 368, 640, 400}));
}

// Notches turned over the view, one a frame; the content position after each.
TEST_F(ScrollViewTest, TheWheelMovesTheContentAStepANotchAndStopsDeadAtTheEnds) {
  // With Clamped movement, stopping at the ends would prove little. The table has to run on an
  // elastic view to show that the wheel does not use the spring.
  ASSERT_EQ(view->movementType, engine::ScrollView::MovementType::Elastic);
  Vec2 over{320, 568};
  struct Turn {
    const char* name;
    std::vector<float> notches;
    // Read by the index of the notch, so it needs an entry for each element of notches.
    std::vector<float> positions;
  };
  // The content can move 0..1600; the step is 64 units a notch.
  const Turn turns[] = {
      {"down", {1, 2}, {64, 192}},
      {"a touchpad's fractions", {0.25f, 0.5f, -0.125f}, {208, 240, 232}},
      {"up past the top", {-2, -3, -1}, {104, 0, 0}},
      {"down past the end", {20, 10, 1}, {1280, 1600, 1600}},
  };
  // The rows share one view and each starts where the last one ended, so their order matters. For
  // example, 192 + 0.25 * 64 = 208 opens the second row, and 1280 + 10 * 64 = 1920 is cut to 1600
  // in the last.
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.name);
    for (size_t i = 0; i < turn.notches.size(); ++i) {
      input::Wheel(over, {0, turn.notches[i]});
      Frames(1);
      EXPECT_FLOAT_EQ(content->localPosition.y, turn.positions[i]) << "after notch " << i;
    }
  }
  // No spring past the end and no coasting: it stays where the wheel left it.
  Frames(30);
  EXPECT_FLOAT_EQ(content->localPosition.y, 1600);
  EXPECT_EQ(view->velocity(), (Vec2{0, 0}));
  EXPECT_GT(changes, 0);
}

TEST_F(ScrollViewTest, TheWheelStopsTheCoastingAndWaitsWhileAFingerHoldsTheContent) {
  Flick(200);
  Frames(2);
  ASSERT_GT(view->velocity().y, 0);
  // Taken while the content is still coasting. The exact at + 64 below then shows that the wheel's
  // frame added its step and nothing from the leftover speed.
  float at = content->localPosition.y;
  input::Wheel({320, 568}, {0, 1});
  Frames(1);
  EXPECT_FLOAT_EQ(content->localPosition.y, at + 64);
  Frames(10);
  EXPECT_FLOAT_EQ(content->localPosition.y, at + 64);

  input::PointerDown({320, 500});
  input::PointerMove({320, 560});
  Frames(1);
  float held = content->localPosition.y;
  // Three notches would be 192 units. They are dropped and not saved up, because the finger owns
  // the position until it lifts.
  input::Wheel({320, 568}, {0, 3});
  Frames(1);
  EXPECT_FLOAT_EQ(content->localPosition.y, held);
  input::PointerUp({320, 560});
  Frames(1);
}

// A horizontal strip inside the vertical view: a vertical wheel over it goes
// on to the view, a sideways one stays with the strip.
TEST_F(ScrollViewTest, AWheelAlongAnAxisTheInnerViewLacksGoesToTheOuterOne) {
  // Place measures from the content's bottom-left corner, so 1900 of 2000 is 100 below the
  // content's top. With that top at canvas y 768, the strip's centre is at 668.
  Node& strip = Place(*content, "Strip", {320, 1900}, {640, 100});
  strip.AddComponent<engine::Image>();
  auto& inner = strip.AddComponent<engine::ScrollView>();
  inner.vertical = false;
  inner.content = &strip.CreateChild("Row");
  inner.content->rect.anchorMin = {0, 0};
  inner.content->rect.anchorMax = {0, 1};
  // Anchored and pivoted at the left edge, the row is at x 0 when its start shows and goes
  // negative as it scrolls on, down to 640 - 2000 = -1360.
  inner.content->rect.pivot = {0, 0.5f};
  inner.content->rect.sizeDelta = {2000, 0};
  Frames(1);
  Vec2 overStrip{320, 668};  // the strip's centre, 100 below the view's top
  // Makes sure the strip is what the pointer hits. If the outer view were hit directly, the next
  // wheel would move it without being passed on at all.
  ASSERT_EQ(input::HitTest(overStrip), &strip);
  input::Wheel(overStrip, {0, 1});
  Frames(1);
  EXPECT_FLOAT_EQ(content->localPosition.y, 64);
  EXPECT_FLOAT_EQ(inner.content->localPosition.x, 0);
  // The first wheel raised the content by 64, so the strip's centre is now at 668 + 64 = 732. Two
  // sideways notches then move the row 2 * 64 = 128 to the left.
  input::Wheel({320, 732}, {2, 0});  // still over the strip, moved up with the content
  Frames(1);
  EXPECT_FLOAT_EQ(inner.content->localPosition.x, -128);
  EXPECT_FLOAT_EQ(content->localPosition.y, 64);
}

TEST_F(ScrollViewTest, AWheelOverNothingOrOverAViewThatWentAwayDoesNothing) {
  input::Wheel({320, 100}, {0, 5});  // below the view: nothing there
  Frames(1);
  EXPECT_FLOAT_EQ(content->localPosition.y, 0);

  // A later sibling is drawn on top, and its image takes the hit. No scroll view lies between it
  // and the canvas, so the wheel has nowhere to go, although the view is right below.
  Node& cover = Place(canvas, "Dialog", {320, 568}, {640, 1136});  // drawn over the view
  cover.AddComponent<engine::Image>();
  Frames(1);
  input::Wheel({320, 568}, {0, 5});
  Frames(1);
  EXPECT_FLOAT_EQ(content->localPosition.y, 0);
  // Removed at once, so that the wheels that follow hit the view again and their being ignored has
  // another cause.
  cover.DestroyImmediate();

  input::Wheel({320, 568}, {0, 5});
  view->node().SetActive(false);  // hidden before the queued wheel is handled
  Frames(1);
  // Showing the view again before checking tells a dropped wheel from a postponed one: a postponed
  // wheel would move the content now.
  view->node().SetActive(true);
  Frames(1);
  EXPECT_FLOAT_EQ(content->localPosition.y, 0);

  input::Wheel({320, 568}, {0, 5});
  // The wheel is still queued when its target is destroyed. From here on view and content are not
  // used, so the check is made on the harness log.
  view->node().Destroy();
  Frames(2);
  input::Wheel({320, 568}, {0, 5});
  Frames(1);
  EXPECT_FALSE(harness.log().Contains("exception")) << harness.log().All();
}

// A slider 400 wide at canvas x 120..520, range 0..200.
class SliderTest : public UiTest {
 protected:
  SliderTest() {
    Node& node = Place(canvas, "Slider", {320, 568}, {400, 40});
    node.AddComponent<engine::Image>();
    slider = &node.AddComponent<engine::Slider>();
    // The track is 400 units for a range of 200, so the value is (x - 120) / 2: canvas x 220 gives
    // 50 and x 320 gives 100.
    slider->maxValue = 200;
    fill = &node.CreateChild("Fill");
    slider->fillRect = fill;
    // Each handler records the value it sees when called, so the expected lists check both the
    // order of the events and that the value was updated before they fired.
    slider->onPointerDown += [this] { events.push_back("down " + Value()); };
    slider->onDrag += [this] { events.push_back("drag " + Value()); };
    slider->onEndDrag += [this] { events.push_back("end " + Value()); };
    slider->onClick += [this] { events.push_back("tap " + Value()); };
    Frames(1);
  }
  // Rounded to a whole number so that float error from the pointer position does not get into the
  // event strings.
  std::string Value() const { return std::to_string(int(std::lround(slider->value()))); }
  engine::Slider* slider;
  Node* fill;
  std::vector<std::string> events;
};

TEST_F(SliderTest, PressDragAndTapReportTheValueUnderThePointer) {
  Tap({220, 568});
  // A press that does not move gives no drag and no end, only the press and the tap.
  EXPECT_EQ(events, (std::vector<std::string>{"down 50", "tap 50"}));
  events.clear();

  Drag({320, 568}, {300, 0}, 3);  // past the right end: clamped at the maximum
  // The pointer is at x 320, 420, 520 and then 620, which would be 250 without the clamp. The
  // repeated "drag 200" shows that onDrag fires even when the value stays the same, and a drag
  // ends without a tap.
  EXPECT_EQ(events, (std::vector<std::string>{"down 100", "drag 150", "drag 200", "drag 200", "end 200"}));
  EXPECT_FLOAT_EQ(fill->rect.anchorMax.x, 1);

  slider->interactable = false;
  events.clear();
  Tap({220, 568});
  EXPECT_TRUE(events.empty());
  // 200 is left over from the drag, so the tap at 50 changed nothing.
  EXPECT_FLOAT_EQ(slider->value(), 200);
}

TEST_F(SliderTest, ValueStaysInTheRange) {
  slider->wholeNumbers = true;
  std::vector<float> changes;
  slider->onValueChanged += [&](float v) { changes.push_back(v); };
  slider->SetValue(12.6f);
  slider->SetValue(13.2f);  // rounds to the same whole number: no change
  slider->SetValue(-5);
  // 12.6 becomes 13, 13.2 becomes 13 again and is not reported, and -5 is raised to 0.
  EXPECT_EQ(changes, (std::vector<float>{13, 0}));
  slider->SetValueWithoutNotify(150);
  slider->maxValue = 100;  // a shorter range takes the value with it
  EXPECT_FLOAT_EQ(slider->value(), 100);
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 1);
  // Still the two changes from above: neither the silent setter nor the shrinking range calls the
  // listeners.
  EXPECT_EQ(changes.size(), 2u);
}

// Two input fields one above the other, each with its "Text" child.
class InputFieldTest : public UiTest {
 protected:
  InputFieldTest() {
    first = &MakeField("First", 700);
    second = &MakeField("Second", 400);
    // Only the first field is listened to, so values and ended say nothing about edits of the
    // second.
    first->onValueChanged += [this](std::string t) { values.push_back(t); };
    first->onEndEdit += [this](std::string t) { ended.push_back(t); };
    Frames(1);
  }
  engine::InputField& MakeField(const std::string& name, float y) {
    Node& node = Place(canvas, name, {320, y}, {600, 80});
    node.AddComponent<engine::Image>();
    // The child's name matters: Shown looks it up as "Text", and nothing here assigns
    // textComponent, which later tests read through the field.
    Node& text = node.CreateChild("Text");
    text.AddComponent<engine::Text>();
    Node& hint = node.CreateChild("Placeholder");
    auto& placeholder = hint.AddComponent<engine::Text>();
    auto& field = node.AddComponent<engine::InputField>();
    field.placeholder = &placeholder;
    return field;
  }
  // Reads the Text component on screen, not the field's own text. The two differ while an IME
  // composition is open.
  std::string Shown(const engine::InputField& field) const {
    return field.node().Find("Text")->GetComponent<engine::Text>()->text;
  }
  // The placeholder is hidden by disabling its Text component, so its node's active state is not
  // what to look at.
  bool PlaceholderShown(const engine::InputField& field) const {
    return field.node().Find("Placeholder")->GetComponent<engine::Text>()->enabled();
  }
  engine::InputField* first;
  engine::InputField* second;
  std::vector<std::string> values, ended;
};

TEST_F(InputFieldTest, TapFocusesTypingEditsAndTappingElsewhereEndsTheEdit) {
  input::TextInput("ignored");  // nothing has the focus yet
  Tap({320, 700});
  EXPECT_TRUE(first->isFocused());
  EXPECT_TRUE(input::TextInputActive());
  // Focus alone leaves the placeholder up; it goes once there is text.
  EXPECT_TRUE(PlaceholderShown(*first));
  input::TextInput("ab");
  input::TextInput("c");
  input::KeyDown({engine::Key::Backspace});
  Frames(1);
  EXPECT_EQ(first->text(), "ab");
  EXPECT_EQ(Shown(*first), "ab");
  EXPECT_FALSE(PlaceholderShown(*first));
  // The two inputs and the key are handled in one frame, yet each is reported by itself and in
  // order.
  EXPECT_EQ(values, (std::vector<std::string>{"ab", "abc", "ab"}));

  // One tap does two things: it ends the first field's edit with its final text and moves the
  // focus to the second.
  Tap({320, 400});
  EXPECT_EQ(ended, (std::vector<std::string>{"ab"}));
  EXPECT_TRUE(second->isFocused());
  input::TextInput("x");
  Frames(1);
  EXPECT_EQ(second->text(), "x");
  EXPECT_EQ(first->text(), "ab");

  Tap({320, 1000});  // on nothing: the focus goes
  EXPECT_FALSE(input::TextInputActive());
}

TEST_F(InputFieldTest, CompositionShowsAtTheCaretUntilCommitted) {
  first->SetTextWithoutNotify("東京");
  first->ActivateInputField();
  // Caret positions are byte offsets into UTF-8 text, and each of these characters takes 3 bytes.
  first->SetCaretPosition(3);  // between the two characters
  input::TextComposition("にほ");
  input::KeyDown({engine::Key::Backspace});  // the IME's own key while composing
  Frames(1);
  EXPECT_EQ(first->text(), "東京");
  EXPECT_EQ(first->DisplayText(), "東にほ京");
  EXPECT_EQ(Shown(*first), "東にほ京");
  // The caret is at byte 3 and the composition adds two kana of 3 bytes: 3 + 6 = 9. The field's
  // own caret stays at 3, where the commit goes in.
  EXPECT_EQ(first->DisplayCaretPosition(), 9u);  // the caret is drawn after the composition
  // An open composition is not part of the text, so it is not reported as a change.
  EXPECT_TRUE(values.empty());

  input::TextInput("日本");
  Frames(1);
  EXPECT_EQ(first->text(), "東日本京");
  EXPECT_EQ(first->composition(), "");
  // The commit left the caret at 3 + 6 = 9, and removing one 3-byte character takes it to 6.
  input::KeyDown({engine::Key::Backspace});  // a whole character, not one byte
  Frames(1);
  EXPECT_EQ(first->text(), "東日京");
  EXPECT_EQ(first->caretPosition(), 6u);
}

TEST_F(InputFieldTest, EnterEndsASingleLineEditAndBreaksAMultiLineOne) {
  first->ActivateInputField();
  input::TextInput("a\nb");  // pasted line breaks are dropped in one line
  input::KeyDown({engine::Key::Enter});
  Frames(1);
  EXPECT_EQ(first->text(), "ab");
  EXPECT_FALSE(first->isFocused());
  EXPECT_EQ(ended, (std::vector<std::string>{"ab"}));

  second->multiLine = true;
  second->ActivateInputField();
  input::TextInput("a");
  // Text and keys must be handled in the order they were queued. If all the text went first, the
  // result would be "ab" followed by the line break.
  input::KeyDown({engine::Key::Enter});
  input::TextInput("b");
  Frames(1);
  EXPECT_EQ(second->text(), "a\nb");
  EXPECT_TRUE(second->isFocused());
}

TEST_F(InputFieldTest, ReadOnlyAndLimitedFields) {
  first->readOnly = true;
  first->SetTextWithoutNotify("fixed");
  Tap({320, 700});
  input::TextInput("x");
  Frames(1);
  EXPECT_FALSE(first->isFocused());
  EXPECT_EQ(first->text(), "fixed");

  // The limit counts characters and not bytes: three kana fit although they take 9 bytes. The
  // fourth is cut off, and the next input finds no room.
  second->characterLimit = 3;
  second->ActivateInputField();
  input::TextInput("あいうえ");
  input::TextInput("お");
  Frames(1);
  EXPECT_EQ(second->text(), "あいう");
}

TEST_F(InputFieldTest, TypedTagsAndThePlaceholdersShowAsWritten) {
  auto& hint = *first->node().Find("Placeholder")->GetComponent<engine::Text>();
  hint.text = "<i>名前</i>";
  first->ActivateInputField();
  input::TextInput("<b>x</b>");
  Frames(1);
  // The stored text holds the tags in any case, so the check goes through VisibleText, which
  // differs if they are taken as markup.
  EXPECT_EQ(engine::VisibleText(*first->textComponent), "<b>x</b>");
  EXPECT_EQ(engine::VisibleText(hint), "<i>名前</i>");
}

TEST_F(InputFieldTest, DestroyedFieldGivesUpTheFocus) {
  first->ActivateInputField();
  // The field dies while it has the focus. The later input must neither reach it nor fall to the
  // second field, and first is not used again.
  first->node().DestroyImmediate();
  EXPECT_FALSE(input::TextInputActive());
  EXPECT_TRUE(ended.empty());  // no end of edit from a field going away
  input::TextInput("x");
  input::KeyDown({engine::Key::Enter});
  Frames(1);
  EXPECT_EQ(second->text(), "");
}

// One field, fed keys: where the caret goes and what Delete and Backspace take.
struct CaretCase {
  const char* name;
  bool multiLine;
  const char* text;
  // A byte offset, like caretAfter. In "aあb" the places between characters are 0, 1, 4 and 5, so
  // two steps left from 5 end at 1.
  size_t caret;
  std::vector<engine::Key> keys;
  const char* textAfter;
  size_t caretAfter;
};

TEST_F(InputFieldTest, CaretKeysMoveByWholeCharactersAndDeleteTakesTheOneAfter) {
  using engine::Key;
  const CaretCase cases[] = {
      {"Left over a three-byte character", false, "aあb", 5, {Key::Left, Key::Left}, "aあb", 1},
      {"Left at the start stays", false, "ab", 0, {Key::Left}, "ab", 0},
      {"Right over a four-byte character", false, "a😀b", 1, {Key::Right}, "a😀b", 5},
      {"Right at the end stays", false, "ab", 2, {Key::Right}, "ab", 2},
      {"Home and End", false, "日本語", 3, {Key::Home}, "日本語", 0},
      {"End", false, "日本語", 3, {Key::End}, "日本語", 9},
      {"Home on the caret's line", true, "ab\ncd\nef", 4, {Key::Home}, "ab\ncd\nef", 3},
      {"End on the caret's line", true, "ab\ncd\nef", 4, {Key::End}, "ab\ncd\nef", 5},
      {"Home at a line's start stays", true, "ab\ncd", 3, {Key::Home}, "ab\ncd", 3},
      {"Delete takes the character after", false, "aあb", 1, {Key::Delete}, "ab", 1},
      {"Delete at the end does nothing", false, "ab", 2, {Key::Delete}, "ab", 2},
      {"Delete joins two lines", true, "a\nb", 1, {Key::Delete}, "ab", 1},
      {"Backspace at the start does nothing", false, "ab", 0, {Key::Backspace}, "ab", 0},
      {"Backspace takes the character before", false, "a😀b", 5, {Key::Backspace}, "ab", 1},
      {"Left then Delete", false, "東京都", 9, {Key::Left, Key::Left, Key::Delete}, "東都", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    first->multiLine = c.multiLine;
    first->SetTextWithoutNotify(c.text);
    first->ActivateInputField();
    // Set after activation, so that the row's starting caret holds whatever activation does to it.
    first->SetCaretPosition(c.caret);
    for (Key key : c.keys) input::KeyDown({key});
    Frames(1);
    EXPECT_EQ(first->text(), c.textAfter);
    EXPECT_EQ(first->caretPosition(), c.caretAfter);
    EXPECT_TRUE(first->isFocused());
    // The same field serves all rows, so its focus is given up before the next one sets new text.
    first->DeactivateInputField();
  }
}

TEST_F(InputFieldTest, KeysWhileTheImeComposesAreTheImesOwn) {
  first->SetTextWithoutNotify("ab");
  first->ActivateInputField();
  first->SetCaretPosition(1);
  input::TextComposition("か");
  // Escape is among the keys because it too must go to the IME: the field keeps both its focus and
  // the composition.
  for (engine::Key key : {engine::Key::Left, engine::Key::Delete, engine::Key::Home, engine::Key::Escape})
    input::KeyDown({key});
  Frames(1);
  EXPECT_EQ(first->text(), "ab");
  EXPECT_EQ(first->caretPosition(), 1u);
  EXPECT_TRUE(first->isFocused());
  EXPECT_EQ(first->DisplayText(), "aかb");
}

// A field given a limit, then text by one way or another.
struct LimitCase {
  const char* name;
  int byteLimit;
  // Zero means no limit, as the rows that set only a byte limit show.
  int characterLimit;
  // Runs with the field focused and before the row's single frame. It may queue input or call the
  // field directly.
  std::function<void(engine::InputField&, engine::MemoryClipboard&)> feed;
  const char* text;
};

TEST_F(InputFieldTest, TheByteLimitCutsTypedCommittedPastedAndSetTextAtACharacterBoundary) {
  auto paste = [](const char* what) {
    // Keeps only the pointer, which is enough for the string literals passed here. The typing
    // helper below copies its strings instead.
    return [what](engine::InputField&, engine::MemoryClipboard& clipboard) {
      clipboard.SetText(what);
      input::KeyDown({engine::Key::V, engine::kCtrl});
    };
  };
  auto type = [](std::vector<std::string> pieces) {
    return [pieces](engine::InputField&, engine::MemoryClipboard&) {
      for (auto& piece : pieces) input::TextInput(piece);
    };
  };
  // In UTF-8 a kana or kanji takes 3 bytes, é 2 and the emoji 4. With 7 bytes, あい uses 6 and う
  // would need 9, so it is left out. The byte that remains takes "a", and "b" is refused.
  const LimitCase cases[] = {
      {"typed: the third kana does not fit in 7 bytes", 7, 0, type({"あいう"}), "あい"},
      {"typed: a one-byte letter still fits", 7, 0, type({"あいう", "a", "b"}), "あいa"},
      {"an IME commit", 5, 0,
       [](engine::InputField&, engine::MemoryClipboard&) {
         // The composition is 9 bytes, over the limit of 5, but only the committed text is
         // measured: 日本 needs 6, so 日 alone goes in.
         input::TextComposition("にほん");
         input::TextInput("日本");
       },
       "日"},
      {"pasted: the line break dropped, é (2 bytes) does not fit", 5, 0, paste("ab\ncdé"), "abcd"},
      {"pasted into the middle", 6, 0,
       [](engine::InputField& field, engine::MemoryClipboard& clipboard) {
         // The text already there counts and is kept: 2 bytes plus あ make 5, and い would make 8.
         // The inserted part is cut, never the "y" after the caret.
         field.SetTextWithoutNotify("xy");
         field.SetCaretPosition(1);
         clipboard.SetText("あい");
         input::KeyDown({engine::Key::V, engine::kCtrl});
       },
       "xあy"},
      {"a four-byte character against one byte of room", 4, 0, type({"abc", "😀"}), "abc"},
      {"set text", 4, 0, [](engine::InputField& f, engine::MemoryClipboard&) { f.SetText("aあい"); }, "aあ"},
      {"characters before bytes", 100, 2, paste("あいう"), "あい"},
      {"Ctrl with another key pastes nothing", 100, 0,
       [](engine::InputField&, engine::MemoryClipboard& clipboard) {
         clipboard.SetText("pasted");
         input::KeyDown({engine::Key::Home, engine::kCtrl});
         // The added Alt makes this a different shortcut: paste needs Ctrl and no other modifier.
         input::KeyDown({engine::Key::V, engine::kCtrl | engine::kAlt});
       },
       ""},
  };
  // The installed clipboard is shared by the whole engine, and the reference is good only until
  // uninstall at the end of the test.
  auto& clipboard = engine::Clipboard::install(std::make_unique<engine::MemoryClipboard>());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    second->SetTextWithoutNotify("");
    second->byteLimit = c.byteLimit;
    second->characterLimit = c.characterLimit;
    second->ActivateInputField();
    c.feed(*second, clipboard);
    Frames(1);
    EXPECT_EQ(second->text(), c.text);
    second->DeactivateInputField();
  }
  engine::Clipboard::uninstall();
}

TEST_F(InputFieldTest, TenMegabytesPastedAreCutAtTheDefaultLimit) {
  auto& clipboard = engine::Clipboard::install(std::make_unique<engine::MemoryClipboard>());
  std::string huge = "あ\n";  // 3 + 1 bytes; line breaks are dropped in one line
  while (huge.size() < 10 * 1024 * 1024) huge += huge;
  // Doubling from 4 bytes goes past 8 MiB to 16 MiB, the first size that is not below the loop's
  // bound.
  clipboard.SetText(huge);
  first->ActivateInputField();
  input::KeyDown({engine::Key::V, engine::kCtrl});
  Frames(1);
  // 16384 bytes hold 5461 whole kana (16383 bytes).
  EXPECT_EQ(first->text().size(), 16383u);
  EXPECT_EQ(first->text().substr(first->text().size() - 3), "あ");
  EXPECT_EQ(first->caretPosition(), 16383u);
  input::KeyDown({engine::Key::V, engine::kCtrl});  // no room for another kana
  input::TextInput("ab");                           // room for one letter
  Frames(1);
  // 16383 + 1 fills the limit exactly, so "a" goes in and "b" does not.
  EXPECT_EQ(first->text().size(), 16384u);
  EXPECT_EQ(first->text().back(), 'a');
  // One change for the first paste and one for the letter. The second paste added nothing, so it
  // was not reported.
  EXPECT_EQ(values.size(), 2u);
  engine::Clipboard::uninstall();
}

TEST_F(InputFieldTest, PastingWithoutAClipboardDoesNothing) {
  // Holds only if tests that install a clipboard also uninstall it, as the two above do on their
  // last line.
  ASSERT_FALSE(engine::Clipboard::installed());
  first->ActivateInputField();
  input::KeyDown({engine::Key::V, engine::kCtrl});
  Frames(1);
  EXPECT_EQ(first->text(), "");
  EXPECT_TRUE(first->isFocused());
}

// The focused field loses the focus, in the next input phase, when ...
struct FocusLossCase {
  const char* name;
  std::function<void(engine::InputField& field, Node& screen)> change;
  // True if the focus should survive the change, in which case the typed text arrives and no end
  // of edit is reported.
  bool keeps;
};

TEST_F(InputFieldTest, TheFocusGoesWhenTheFieldCanNoLongerBeTypedInto) {
  const FocusLossCase cases[] = {
      {"its node goes inactive", [](engine::InputField& f, Node&) { f.node().SetActive(false); }, false},
      {"an ancestor goes inactive", [](engine::InputField&, Node& g) { g.SetActive(false); }, false},
      {"it is disabled", [](engine::InputField& f, Node&) { f.SetEnabled(false); }, false},
      {"it is made non-interactable", [](engine::InputField& f, Node&) { f.interactable = false; }, false},
      {"it is made read-only", [](engine::InputField& f, Node&) { f.readOnly = true; }, false},
      {"a canvas group above is made non-interactable",
       [](engine::InputField&, Node& g) { g.AddComponent<engine::CanvasGroup>().interactable = false; }, false},
      {"its screen leaves", [](engine::InputField&, Node& s) { input::DropFocusUnder(s); }, false},
      {"another screen leaves", [](engine::InputField&, Node& s) { input::DropFocusUnder(*s.parent()->Find("OtherScreen")); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset gives each row a new tree. The fixture's canvas, first and second belong to the
    // one before it, so the row uses only what it builds here.
    Node& root = FreshCanvas();
    Node& other = Place(root, "OtherScreen", {320, 568}, {640, 1136});
    other.CreateChild("Nothing");
    Node& screen = Place(root, "Screen", {320, 568}, {640, 1136});
    Node& node = Place(screen, "Field", {320, 568}, {600, 80});
    node.AddComponent<engine::Image>();
    node.CreateChild("Text").AddComponent<engine::Text>();
    auto& field = node.AddComponent<engine::InputField>();
    int ends = 0;
    field.onEndEdit += [&](std::string) { ++ends; };
    Frames(1);
    field.ActivateInputField();
    // No frame runs between the change and the typing, so the loss has to be noticed before the
    // queued text is handed out, or "x" would still arrive.
    c.change(field, screen);
    input::TextInput("x");
    Frames(1);
    EXPECT_EQ(field.isFocused(), c.keeps);
    EXPECT_EQ(input::TextInputActive(), c.keeps);
    // Unlike destroying the field, these losses end the edit properly, and exactly once.
    EXPECT_EQ(ends, c.keeps ? 0 : 1);
    EXPECT_EQ(field.text(), c.keeps ? "x" : "") << "typing after the loss reaches nothing";
  }
}

// A field 400 wide, its text 24 in from either side; for a multi-line one
// three lines high (24-unit text, 28.8 units a line at spacing 1.2). Real font
// metrics; the text is kept where the caret shows.
class InputFieldViewTest : public UiTest {
 protected:
  static constexpr float kPadding = 24;

  // Runs before the test body, so the metrics are in place when MakeField creates and lays out its
  // text.
  void SetUp() override { engine::sdl::InstallFontMetrics(); }
  void TearDown() override { engine::FontMetrics::uninstall(); }

  engine::InputField& MakeField(bool multiLine, float height) {
    Node& node = Place(canvas, "Field", {320, 568}, {400, height});
    node.AddComponent<engine::Image>();
    Node& textNode = node.CreateChild("Text");
    Stretch(textNode);
    // With stretched anchors a negative sizeDelta shrinks the node: 400 - 48 = 352 units of text
    // width.
    textNode.rect.sizeDelta = {-2 * kPadding, 0};  // inside the field's padding, as the app's fields are
    auto& text = textNode.AddComponent<engine::Text>();
    text.fontSize = 24;
    text.lineSpacing = 1.2f;
    text.wordWrap = multiLine;
    text.alignment = multiLine ? engine::TextAnchor::UpperLeft : engine::TextAnchor::MiddleLeft;
    auto& field = node.AddComponent<engine::InputField>();
    field.multiLine = multiLine;
    Frames(1);
    field.ActivateInputField();
    return field;
  }
  // The caret's line box in layout coordinates (y down from the text's top).
  static engine::Rect Caret(const engine::InputField& field) {
    float width = field.textComponent->node().localRect().width;
    auto layout = engine::LayoutText(*field.textComponent, width);
    return engine::CaretRect(*field.textComponent, layout, width, field.DisplayCaretPosition());
  }
  // A missing mask and a disabled one both count as not clipped. The mask sits on the field's
  // node, not on the text's.
  static bool Clipped(const engine::InputField& field) {
    auto* mask = field.node().GetComponent<engine::RectMask>();
    return mask && mask->enabled();
  }
};

TEST_F(InputFieldViewTest, AMultiLineFieldScrollsDownTheLinesToKeepTheCaretInView) {
  engine::InputField& field = MakeField(true, 3 * 28.8f);
  for (int line = 1; line <= 10; ++line) {
    input::TextInput("line " + std::to_string(line));
    if (line < 10) input::KeyDown({engine::Key::Enter});
  }
  Frames(1);
  float view = field.node().localRect().height;
  engine::Rect caret = Caret(field);
  // The tenth line starts at 9 * 28.8 = 259.2, and the bound is the top of the ninth at 230.4. The
  // view is only 86.4 high, so it has to scroll.
  EXPECT_GT(caret.y, 8 * 28.8f) << "the caret is on the tenth line";
  // The text moved up so that the window [scroll, scroll + view] holds the caret's line.
  EXPECT_LE(field.textScroll().y, caret.y + 0.01f);
  EXPECT_GE(field.textScroll().y + view, caret.yMax() - 0.01f);
  EXPECT_TRUE(Clipped(field));

  field.SetCaretPosition(0);
  Frames(1);
  EXPECT_FLOAT_EQ(field.textScroll().y, 0) << "back at the first line";
  for (int down = 0; down < 5 * 7; ++down) input::KeyDown({engine::Key::Right});  // "line 1\n" ... to line 6
  Frames(1);
  caret = Caret(field);
  EXPECT_LE(field.textScroll().y, caret.y + 0.01f);
  EXPECT_GE(field.textScroll().y + view, caret.yMax() - 0.01f);
  EXPECT_GT(field.textScroll().y, 0);

  field.SetText("short");
  Frames(1);
  EXPECT_FLOAT_EQ(field.textScroll().y, 0);
  EXPECT_FALSE(Clipped(field)) << "text that fits is not clipped";
}

TEST_F(InputFieldViewTest, ASingleLineFieldScrollsAlongItsLineToTheCaret) {
  engine::InputField& field = MakeField(false, 40);
  input::TextInput(std::string(80, 'w'));  // far wider than the 400-unit field
  Frames(1);
  float width = field.node().localRect().width - 2 * kPadding;
  float end = Caret(field).x;
  // The text must be well over twice the visible 352 units, so that the scroll expected next is
  // clearly not zero.
  ASSERT_GT(end, 2 * width);
  EXPECT_FLOAT_EQ(field.textScroll().x, end - width) << "the end of the text at the text's right edge";
  EXPECT_TRUE(Clipped(field));
  // Clipped to the text's own place, inside the padding (canvas x 120..520 less 24 a side).
  engine::Rect clip = field.node().GetComponent<engine::RectMask>()->WorldClip();
  EXPECT_FLOAT_EQ(clip.x, 144);
  EXPECT_FLOAT_EQ(clip.width, 352);
  field.DeactivateInputField();
  Frames(1);
  // The field starts at x 120 but its text only at 144, so this tap misses the text and still has
  // to give the field the focus.
  Tap({130, 568});  // in the padding: still the field's
  EXPECT_TRUE(field.isFocused());
  input::KeyDown({engine::Key::Home});
  Frames(1);
  EXPECT_FLOAT_EQ(field.textScroll().x, 0);
  input::KeyDown({engine::Key::End});
  Frames(1);
  EXPECT_FLOAT_EQ(field.textScroll().x, end - width);
  // The scroll changes only when the caret would leave the window. One letter back from the right
  // edge is still inside, so the offset stays as End left it.
  input::KeyDown({engine::Key::Left});  // a step back is still in view: the text stays
  Frames(1);
  EXPECT_FLOAT_EQ(field.textScroll().x, end - width);
}

class ScreenFadeTest : public UiTest {};

TEST_F(ScreenFadeTest, FadesOverTheWholeScreenAndSwallowsTouchesWhileShown) {
  int clicks = 0;
  // Created before the overlay, so the fade is drawn over the button and gets the touch first.
  CountingButton(canvas, "Behind", clicks);
  Node& overlay = canvas.CreateChild("Fade");
  auto& fade = overlay.AddComponent<engine::ScreenFade>();  // starts opaque black
  Frames(1);
  // The test never sizes the overlay: the component itself has to stretch its node over the
  // canvas.
  EXPECT_EQ(overlay.worldRect(), (engine::Rect{0, 0, 640, 1136}));
  Tap({320, 568});
  EXPECT_EQ(clicks, 0);

  int done = 0;
  fade.FadeOut(0.5f, [&] { ++done; });
  Frames(15);
  // 15 frames are 0.25 of the 0.5 seconds, so half the fade is done. One frame is worth about
  // 0.033 of alpha, and the tolerance is a little more than that.
  EXPECT_NEAR(fade.alpha(), 0.5, 0.04);
  EXPECT_EQ(done, 0);
  // 31 frames in all make about 0.517 seconds, just past the end of the fade, and the callback has
  // run once.
  Frames(16);
  EXPECT_FLOAT_EQ(fade.alpha(), 0);
  EXPECT_EQ(done, 1);
  // At alpha 0 the overlay must let touches through, although its node is still there and active.
  Tap({320, 568});
  EXPECT_EQ(clicks, 1);

  fade.FadeIn(0, [&] { ++done; });  // at once
  // No frame has run since the call: a fade of zero length sets the alpha and calls back before it
  // returns.
  EXPECT_FLOAT_EQ(fade.alpha(), 1);
  EXPECT_EQ(done, 2);
  fade.FadeOut(1, [&] { ++done; });
  fade.FadeIn(0.1f, [&] { ++done; });  // replaces the fade under way
  // One second is as long as the replaced fade would have taken. done goes from 2 to 3 and not to
  // 4, so the callback of a replaced fade is never called.
  Frames(60);
  EXPECT_FLOAT_EQ(fade.alpha(), 1);
  EXPECT_EQ(done, 3);
}

}  // namespace
}  // namespace tessera::testing
