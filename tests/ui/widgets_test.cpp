// Scroll view movement, slider, input field, screen fade.
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/screen_fade.h"
#include "platform/engine/ui/scroll_view.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text_layout.h"
#include "tests/ui/ui_fixture.h"

#include <cmath>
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
    content->rect.anchorMin = {0, 1};
    content->rect.anchorMax = {1, 1};
    content->rect.pivot = {0.5f, 1};
    content->rect.sizeDelta = {0, 2000};
    view->content = content;
    view->horizontal = false;
    view->onValueChanged += [this](Vec2) { ++changes; };
    Frames(1);
  }
  void Flick(float dy) {
    input::PointerDown({320, 500});
    for (int i = 1; i <= 4; ++i) {
      input::PointerMove({320, 500 + dy * i / 4});
      Frames(1);
    }
    input::PointerUp({320, 500 + dy});
  }
  engine::ScrollView* view;
  Node* content;
  int changes = 0;
};

TEST_F(ScrollViewTest, InertiaCarriesTheContentOnAndSlowsItDown) {
  Flick(200);
  Frames(1);
  float afterDrag = content->localPosition.y;
  float speed = view->velocity().y;
  EXPECT_GT(speed, 1000);
  Frames(10);
  EXPECT_GT(content->localPosition.y, afterDrag + 50);
  EXPECT_LT(view->velocity().y, speed);
  EXPECT_TRUE(harness.RunUntil([&] { return view->velocity().y == 0; }, 600));
  float rest = content->localPosition.y;
  Frames(5);
  EXPECT_FLOAT_EQ(content->localPosition.y, rest);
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
  float pulled = content->localPosition.y;
  EXPECT_LT(pulled, 0);
  EXPECT_GT(pulled, -100);  // resisted
  input::PointerUp({320, 400});
  Frames(60);
  EXPECT_NEAR(content->localPosition.y, 0, 0.5);

  view->movementType = engine::ScrollView::MovementType::Clamped;
  Flick(-300);
  Frames(30);
  EXPECT_NEAR(content->localPosition.y, 0, 0.001);
}

TEST_F(ScrollViewTest, NormalizedPositionRunsFromBottomToTop) {
  EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 1);  // showing the top
  content->localPosition.y = 1600;                        // the bottom in view
  EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 0);
  view->SetVerticalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(content->localPosition.y, 800);
  view->SetNormalizedPosition({0, 1});
  EXPECT_FLOAT_EQ(content->localPosition.y, 0);
  EXPECT_FLOAT_EQ(content->localPosition.x, 0);  // horizontal scrolling is off
  content->rect.sizeDelta.y = 100;  // shorter than the view: it stays at the top
  view->SetVerticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(content->localPosition.y, 0);
  engine::Rect viewport = view->ViewportWorldRect();
  EXPECT_EQ(viewport, (engine::Rect{0, 368, 640, 400}));
}

// A slider 400 wide at canvas x 120..520, range 0..200.
class SliderTest : public UiTest {
 protected:
  SliderTest() {
    Node& node = Place(canvas, "Slider", {320, 568}, {400, 40});
    node.AddComponent<engine::Image>();
    slider = &node.AddComponent<engine::Slider>();
    slider->maxValue = 200;
    fill = &node.CreateChild("Fill");
    slider->fillRect = fill;
    slider->onPointerDown += [this] { events.push_back("down " + Value()); };
    slider->onDrag += [this] { events.push_back("drag " + Value()); };
    slider->onEndDrag += [this] { events.push_back("end " + Value()); };
    slider->onClick += [this] { events.push_back("tap " + Value()); };
    Frames(1);
  }
  std::string Value() const { return std::to_string(int(std::lround(slider->value()))); }
  engine::Slider* slider;
  Node* fill;
  std::vector<std::string> events;
};

TEST_F(SliderTest, PressDragAndTapReportTheValueUnderThePointer) {
  Tap({220, 568});
  EXPECT_EQ(events, (std::vector<std::string>{"down 50", "tap 50"}));
  events.clear();

  Drag({320, 568}, {300, 0}, 3);  // past the right end: clamped at the maximum
  EXPECT_EQ(events, (std::vector<std::string>{"down 100", "drag 150", "drag 200", "drag 200", "end 200"}));
  EXPECT_FLOAT_EQ(fill->rect.anchorMax.x, 1);

  slider->interactable = false;
  events.clear();
  Tap({220, 568});
  EXPECT_TRUE(events.empty());
  EXPECT_FLOAT_EQ(slider->value(), 200);
}

TEST_F(SliderTest, ValueStaysInTheRange) {
  slider->wholeNumbers = true;
  std::vector<float> changes;
  slider->onValueChanged += [&](float v) { changes.push_back(v); };
  slider->SetValue(12.6f);
  slider->SetValue(13.2f);  // rounds to the same whole number: no change
  slider->SetValue(-5);
  EXPECT_EQ(changes, (std::vector<float>{13, 0}));
  slider->SetValueWithoutNotify(150);
  slider->maxValue = 100;  // a shorter range takes the value with it
  EXPECT_FLOAT_EQ(slider->value(), 100);
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 1);
  EXPECT_EQ(changes.size(), 2u);
}

// Two input fields one above the other, each with its "Text" child.
class InputFieldTest : public UiTest {
 protected:
  InputFieldTest() {
    first = &MakeField("First", 700);
    second = &MakeField("Second", 400);
    first->onValueChanged += [this](std::string t) { values.push_back(t); };
    first->onEndEdit += [this](std::string t) { ended.push_back(t); };
    Frames(1);
  }
  engine::InputField& MakeField(const std::string& name, float y) {
    Node& node = Place(canvas, name, {320, y}, {600, 80});
    node.AddComponent<engine::Image>();
    Node& text = node.CreateChild("Text");
    text.AddComponent<engine::Text>();
    Node& hint = node.CreateChild("Placeholder");
    auto& placeholder = hint.AddComponent<engine::Text>();
    auto& field = node.AddComponent<engine::InputField>();
    field.placeholder = &placeholder;
    return field;
  }
  std::string Shown(const engine::InputField& field) const {
    return field.node().Find("Text")->GetComponent<engine::Text>()->text;
  }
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
  EXPECT_TRUE(PlaceholderShown(*first));
  input::TextInput("ab");
  input::TextInput("c");
  input::KeyBackspace();
  Frames(1);
  EXPECT_EQ(first->text(), "ab");
  EXPECT_EQ(Shown(*first), "ab");
  EXPECT_FALSE(PlaceholderShown(*first));
  EXPECT_EQ(values, (std::vector<std::string>{"ab", "abc", "ab"}));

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
  first->SetCaretPosition(3);  // between the two characters
  input::TextComposition("にほ");
  input::KeyBackspace();  // the IME's own key while composing
  Frames(1);
  EXPECT_EQ(first->text(), "東京");
  EXPECT_EQ(first->DisplayText(), "東にほ京");
  EXPECT_EQ(Shown(*first), "東にほ京");
  EXPECT_EQ(first->DisplayCaretPosition(), 9u);  // the caret is drawn after the composition
  EXPECT_TRUE(values.empty());

  input::TextInput("日本");
  Frames(1);
  EXPECT_EQ(first->text(), "東日本京");
  EXPECT_EQ(first->composition(), "");
  input::KeyBackspace();  // a whole character, not one byte
  Frames(1);
  EXPECT_EQ(first->text(), "東日京");
  EXPECT_EQ(first->caretPosition(), 6u);
}

TEST_F(InputFieldTest, EnterEndsASingleLineEditAndBreaksAMultiLineOne) {
  first->ActivateInputField();
  input::TextInput("a\nb");  // pasted line breaks are dropped in one line
  input::KeyEnter();
  Frames(1);
  EXPECT_EQ(first->text(), "ab");
  EXPECT_FALSE(first->isFocused());
  EXPECT_EQ(ended, (std::vector<std::string>{"ab"}));

  second->multiLine = true;
  second->ActivateInputField();
  input::TextInput("a");
  input::KeyEnter();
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
  EXPECT_EQ(engine::VisibleText(*first->textComponent), "<b>x</b>");
  EXPECT_EQ(engine::VisibleText(hint), "<i>名前</i>");
}

TEST_F(InputFieldTest, DestroyedFieldGivesUpTheFocus) {
  first->ActivateInputField();
  first->node().DestroyImmediate();
  EXPECT_FALSE(input::TextInputActive());
  EXPECT_TRUE(ended.empty());  // no end of edit from a field going away
  input::TextInput("x");
  input::KeyEnter();
  Frames(1);
  EXPECT_EQ(second->text(), "");
}

class ScreenFadeTest : public UiTest {};

TEST_F(ScreenFadeTest, FadesOverTheWholeScreenAndSwallowsTouchesWhileShown) {
  int clicks = 0;
  CountingButton(canvas, "Behind", clicks);
  Node& overlay = canvas.CreateChild("Fade");
  auto& fade = overlay.AddComponent<engine::ScreenFade>();  // starts opaque black
  Frames(1);
  EXPECT_EQ(overlay.worldRect(), (engine::Rect{0, 0, 640, 1136}));
  Tap({320, 568});
  EXPECT_EQ(clicks, 0);

  int done = 0;
  fade.FadeOut(0.5f, [&] { ++done; });
  Frames(15);
  EXPECT_NEAR(fade.alpha(), 0.5, 0.04);
  EXPECT_EQ(done, 0);
  Frames(16);
  EXPECT_FLOAT_EQ(fade.alpha(), 0);
  EXPECT_EQ(done, 1);
  Tap({320, 568});
  EXPECT_EQ(clicks, 1);

  fade.FadeIn(0, [&] { ++done; });  // at once
  EXPECT_FLOAT_EQ(fade.alpha(), 1);
  EXPECT_EQ(done, 2);
  fade.FadeOut(1, [&] { ++done; });
  fade.FadeIn(0.1f, [&] { ++done; });  // replaces the fade under way
  Frames(60);
  EXPECT_FLOAT_EQ(fade.alpha(), 1);
  EXPECT_EQ(done, 3);
}

}  // namespace
}  // namespace tessera::testing
