// Keys through the queued input: the focused field first, then Tab between
// fields, the back action of the topmost screen, the screens' key listeners,
// what blocks them, and the app's own bindings.
#include "platform/engine/keys.h"
#include "platform/engine/ui/input_field.h"
#include "tests/ui/ui_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace tessera::testing {
namespace {

using engine::Key;
using engine::KeyEvent;
using engine::Node;
namespace input = engine::input;
namespace keys = engine::keys;

// A screen as the app's screens register: back while it claims it, and the
// keys it wants; it writes what it got into a shared journal.
class TestScreen : public engine::Component {
 public:
  // Borrowed, not owned. Both callbacks write through it without a null check, so it must be set
  // before the first key arrives; MakeScreen does that, and a screen added by hand has to copy the
  // pointer itself.
  std::vector<std::string>* journal = nullptr;
  // Read through `this` whenever the predicate runs, so a test can flip it after registration and
  // needn't register again.
  bool claimsBack = true;
  std::vector<Key> wanted;

 protected:
  // Registration happens here, not on construction, so a screen gets no keys until a frame has run
  // after it was added.
  void Start() override {
    keys::OnBack(*this, [this] { return claimsBack; }, [this] { journal->push_back(node().name() + " back"); });
    keys::OnKey(*this, [this](const KeyEvent& key) {
      // False passes the key on to the next listener. Only the key is compared, so a modifier
      // doesn't stop a match, though KeyName would write it into the journal.
      if (std::find(wanted.begin(), wanted.end(), key.key) == wanted.end()) return false;
      journal->push_back(node().name() + " " + engine::KeyName(key));
      return true;
    });
  }
};

// Something that blocks the screens while it is shown (a dialog, the overlay).
class TestBlocker : public engine::Component {
 public:
  bool blocking = true;

 protected:
  // The lambda reads the flag afresh, so clearing `blocking` lifts the block while the component
  // stays registered.
  void Awake() override { keys::BlockScreens(*this, [this] { return blocking; }); }
};

// The screens of a test share one journal, so a comparison checks who got a key, in what order,
// and that nobody else did.
class KeysTest : public UiTest {
 protected:
  // A full-screen screen under its own canvas with `order`.
  TestScreen& MakeScreen(const std::string& name, int order = 0, Node* parent = nullptr) {
    // Without a parent the node becomes a child of the scene root with its own canvas, so screens
    // made one after the other are siblings and the later one lies on top at equal order. With a
    // parent no canvas is added and `order` has no effect.
    Node& node = (parent ? *parent : engine::Engine::the().scene().root()).CreateChild(name);
    Stretch(node);
    if (!parent) node.AddComponent<engine::Canvas>().sortingOrder = order;
    auto& screen = node.AddComponent<TestScreen>();
    screen.journal = &journal;
    return screen;
  }
  // `y` is the centre of the field in its parent, which is 80 high: 200 covers 160 to 240.
  engine::InputField& MakeField(Node& parent, const std::string& name, float y) {
    Node& node = Place(parent, name, {320, y}, {600, 80});
    node.AddComponent<engine::Image>();
    node.CreateChild("Text").AddComponent<engine::Text>();
    return node.AddComponent<engine::InputField>();
  }
  // KeyDown only queues the event; the frame delivers it. Two keys that must fall into the same
  // frame need direct KeyDown calls instead.
  void Press(KeyEvent key) {
    input::KeyDown(key);
    Frames(1);
  }
  std::string FocusedName() const {
    // The cast gives null both for no focus and for a focus that is no component, so the empty
    // name stands for either.
    auto* focused = dynamic_cast<engine::Component*>(input::Focus());
    return focused ? focused->node().name() : "";
  }

  std::vector<std::string> journal;
};

TEST(KeyNameTest, NamesReadBackAsTheyAreWritten) {
  const std::pair<const char*, KeyEvent> named[] = {
      {"Escape", {Key::Escape}},          {"Space", {Key::Space}},          {"Left", {Key::Left}},
      {"Right", {Key::Right}},            {"Up", {Key::Up}},                {"Down", {Key::Down}},
      {"Tab", {Key::Tab}},                {"Shift+Tab", {Key::Tab, engine::kShift}},
      {"Home", {Key::Home}},              {"End", {Key::End}},              {"Delete", {Key::Delete}},
      {"Backspace", {Key::Backspace}},    {"Enter", {Key::Enter}},          {"F11", {Key::F11}},
      {"Ctrl+V", {Key::V, engine::kCtrl}}, {"Ctrl+Alt+Shift+Home", {Key::Home, engine::kCtrl | engine::kAlt | engine::kShift}},
  };
  for (const auto& [name, key] : named) {
    SCOPED_TRACE(name);
    // Parsing gives an optional, so a name that isn't recognised fails here as a mismatch. The
    // next check covers the other direction.
    EXPECT_EQ(engine::ParseKeyName(name), key);
    EXPECT_EQ(engine::KeyName(key), name);
  }
  // Kept out of the table because it only reads one way: modifiers parse in any order but are
  // written in a fixed one, with Ctrl before Shift.
  EXPECT_EQ(engine::ParseKeyName("Shift+Ctrl+V"), (KeyEvent{Key::V, engine::kCtrl | engine::kShift}));
  // In turn: nothing at all, wrong case, no key, an empty modifier, a repeated modifier, an
  // unknown modifier, an unknown key and a trailing plus.
  for (const char* bad : {"", "escape", "Ctrl+", "+V", "Shift+Shift+Tab", "Meta+V", "F12", "Ctrl+V+"})
    EXPECT_EQ(engine::ParseKeyName(bad), std::nullopt) << bad;
}

// Two screens in canvases of their own; each case arranges them and says
// which one Escape sends back.
struct BackCase {
  const char* name;
  // Runs after both screens have started, so it changes screens that are already registered.
  std::function<void(TestScreen& first, TestScreen& second)> arrange;
  // The whole expected journal; empty means that Escape went back to nobody.
  std::vector<std::string> journal;
};

TEST_F(KeysTest, EscapeSendsTheTopmostScreenThatClaimsBackAndNoOther) {
  // Second is created last and so starts on top; a case that expects First has to lift First or
  // take Second out of the running.
  const BackCase cases[] = {
      {"the later canvas of equal order", [](TestScreen&, TestScreen&) {}, {"Second back"}},
      {"the higher sorting order", [](TestScreen& f, TestScreen&) { f.node().GetComponent<engine::Canvas>()->sortingOrder = 5; },
       {"First back"}},
      {"the top one does not claim", [](TestScreen&, TestScreen& s) { s.claimsBack = false; }, {"First back"}},
      {"the top one is inactive", [](TestScreen&, TestScreen& s) { s.node().SetActive(false); }, {"First back"}},
      {"the top one is disabled", [](TestScreen&, TestScreen& s) { s.SetEnabled(false); }, {"First back"}},
      {"the top one was destroyed", [](TestScreen&, TestScreen& s) { s.node().DestroyImmediate(); }, {"First back"}},
      {"a sub-view inside the top screen",
       [](TestScreen&, TestScreen& s) {
         // The sub-view has no canvas of its own and starts only in the frame after `arrange`. Its
         // parent screen still claims back, so the case shows that the nested one wins.
         auto& sub = s.node().CreateChild("SubView").AddComponent<TestScreen>();
         sub.journal = s.journal;
       },
       {"SubView back"}},
      {"neither claims",
       [](TestScreen& f, TestScreen& s) {
         f.claimsBack = false;
         s.claimsBack = false;
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Engine::the().Reset();
    // The journal belongs to the fixture, so resetting the engine doesn't empty it.
    journal.clear();
    auto& first = MakeScreen("First");
    auto& second = MakeScreen("Second");
    Frames(1);  // the screens register as they start
    c.arrange(first, second);
    Frames(1);
    Press({Key::Escape});
    EXPECT_EQ(journal, c.journal);
  }
}

TEST_F(KeysTest, NothingUnderABlockerGetsBackOrKeysButTheBindingsStillRun) {
  auto& screen = MakeScreen("Screen");
  screen.wanted = {Key::Space};
  auto& blocker = canvas.AddComponent<TestBlocker>();
  // The bindings hold references to these locals, so they may run only while the test body does.
  int fullScreen = 0, leave = 0;
  keys::Bind({Key::F11}, [&] { ++fullScreen; });
  keys::Bind({Key::Escape}, [&] { ++leave; });
  Frames(1);
  // Escape and Space are kept from the screen. Escape and F11 then reach their bindings, and
  // Space, which has none, goes nowhere.
  for (Key key : {Key::Escape, Key::Space, Key::F11}) Press({key});
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(fullScreen, 1);
  EXPECT_EQ(leave, 1) << "Escape that goes back to nobody reaches its binding";

  blocker.blocking = false;  // the overlay starts to fade out
  for (Key key : {Key::Escape, Key::Space, Key::F11}) Press({key});
  EXPECT_EQ(journal, (std::vector<std::string>{"Screen back", "Screen Space"}));
  EXPECT_EQ(fullScreen, 2);
  EXPECT_EQ(leave, 1) << "the back action used it";

  // The flag is raised again so that only the hidden node can explain why Escape gets through.
  blocker.blocking = true;
  blocker.node().SetActive(false);  // a dialog closed by hiding it
  Press({Key::Escape});
  EXPECT_EQ(journal.back(), "Screen back");
  EXPECT_EQ(journal.size(), 3u);
}

TEST_F(KeysTest, KeyListenersAreAskedTopmostFirstAndOnlyWhileNoFieldHasTheFocus) {
  auto& bottom = MakeScreen("Bottom");
  bottom.wanted = {Key::Space, Key::Left};
  auto& top = MakeScreen("Top");
  // Left is wanted by both screens and must be journalled once, by Top. Space falls through to
  // Bottom, and nobody wants Down.
  top.wanted = {Key::Left, Key::Right};
  auto& field = MakeField(top.node(), "Field", 200);
  Frames(1);
  for (Key key : {Key::Left, Key::Space, Key::Right, Key::Down}) Press({key});
  EXPECT_EQ(journal, (std::vector<std::string>{"Top Left", "Bottom Space", "Top Right"}));

  journal.clear();
  // The field was there before without stopping the listeners; it is the focus that silences them.
  field.ActivateInputField();
  for (Key key : {Key::Space, Key::Right, Key::Down}) Press({key});
  EXPECT_TRUE(journal.empty()) << "Space is typing and Right moves the caret; Down goes nowhere";
}

TEST_F(KeysTest, TheFocusedFieldUsesItsKeysFirst) {
  auto& screen = MakeScreen("Screen");
  screen.wanted = {Key::Left};
  auto& field = MakeField(screen.node(), "Field", 200);
  Frames(1);
  field.ActivateInputField();
  // Queued without a frame of its own: the next Press delivers the text and then Left, so the
  // caret goes to 2 and back to 1.
  input::TextInput("ab");
  Press({Key::Left});
  EXPECT_EQ(field.caretPosition(), 1u);
  Press({Key::Escape});  // ends the edit, not the screen
  EXPECT_FALSE(field.isFocused());
  EXPECT_TRUE(journal.empty());
  Press({Key::Escape});
  Press({Key::Left});
  EXPECT_EQ(journal, (std::vector<std::string>{"Screen back", "Screen Left"}));
}

TEST_F(KeysTest, TabGoesRoundTheFocusableFieldsOfTheFocusedOnesScreen) {
  auto& screen = MakeScreen("Screen");
  auto& other = MakeScreen("Other");
  // Other lies on top, so without this the first Tab would look for a field there.
  other.claimsBack = false;
  MakeField(screen.node(), "A", 1000);
  // From here to OffScreen each field fails one condition for taking the focus: active, writable,
  // interactable, in an interactable group, in view. That leaves A, B and C.
  MakeField(screen.node(), "Inactive", 900).node().SetActive(false);
  MakeField(screen.node(), "ReadOnly", 800).readOnly = true;
  MakeField(screen.node(), "Inert", 700).interactable = false;
  auto& groupNode = Place(screen.node(), "Group", {320, 400}, {640, 400});
  groupNode.AddComponent<engine::CanvasGroup>().interactable = false;
  MakeField(groupNode, "InInertGroup", 200);
  MakeField(screen.node(), "OffScreen", 2000);
  MakeField(screen.node(), "B", 300);
  auto& c = MakeField(screen.node(), "C", 200);
  MakeField(other.node(), "OtherField", 100);
  Frames(1);

  // Without a focus: the first field of the screen that claims back.
  Press({Key::Tab});
  EXPECT_EQ(FocusedName(), "A");
  std::vector<std::string> order;
  // From A: B, C, round to A, then B, which is where the backward run starts.
  for (int i = 0; i < 4; ++i) {
    Press({Key::Tab});
    order.push_back(FocusedName());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"B", "C", "A", "B"}));
  order.clear();
  for (int i = 0; i < 3; ++i) {
    Press({Key::Tab, engine::kShift});
    order.push_back(FocusedName());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A", "C", "B"}));

  c.ActivateInputField();
  c.node().SetActive(false);  // its screen hides it
  Press({Key::Tab});
  EXPECT_EQ(FocusedName(), "A") << "the focus went with the field; Tab starts again";
}

TEST_F(KeysTest, TabWithoutAFocusDoesNothingUnderABlocker) {
  auto& screen = MakeScreen("Screen");
  MakeField(screen.node(), "Field", 200);
  // Without a focus, Tab looks for the screen that Escape would send back, and under a blocker
  // there is none.
  canvas.AddComponent<TestBlocker>();
  Frames(1);
  Press({Key::Tab});
  EXPECT_EQ(FocusedName(), "");
}

TEST_F(KeysTest, AScreenThatGoesAwayOrAHandlerThatThrowsLeavesTheRoutingWorking) {
  auto& first = MakeScreen("First");
  first.wanted = {Key::Space};
  auto& second = MakeScreen("Second");
  // Silences the back action registered in Start, so only the one added below answers for Second.
  second.claimsBack = false;
  keys::OnBack(second, [] { return true; }, [this, &second] {
    journal.push_back("Second leaves");
    // Destroy takes effect later, unlike DestroyImmediate, so the node still exists when the
    // second Escape of the frame is routed.
    second.node().Destroy();
  });
  // A second listener on the same screen. It returns false for Space, which therefore still
  // reaches the listener from Start.
  keys::OnKey(first, [](const KeyEvent& key) -> bool {
    if (key.key == Key::Down) throw std::runtime_error("Down failed");
    return false;
  });
  Frames(1);
  input::KeyDown({Key::Escape});
  input::KeyDown({Key::Escape});  // in the same frame: Second, being destroyed, no longer counts
  Frames(1);
  Press({Key::Escape});
  Press({Key::Down});
  Press({Key::Space});
  EXPECT_EQ(journal, (std::vector<std::string>{"Second leaves", "First back", "First back", "First Space"}));
  // The exception is caught and logged by the routing, and the Space pressed after it still
  // arrives.
  EXPECT_TRUE(harness.log().Contains("Down failed"));
}

}  // namespace
}  // namespace tessera::testing
