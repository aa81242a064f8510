/*
 * Shows dialogs in stages that share one static state. Alert and Confirm first create the buttons
 * and store the decision; Show then closes the open dialog and lets a short timer create the new
 * one. Open plays the opening, and only at its end are the buttons moved onto the panel and given
 * listeners. A press runs the stored decision, which closes the dialog by returning true. Scene
 * pointers kept in the state are paired with lifetimes, because the scene can destroy their
 * objects independently.
 */
#include "core/MessageBox.h"

#include "core/Localize.h"
#include "platform/engine/engine.h"
#include "platform/engine/keys.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "platform/log.h"

#include <algorithm>

namespace Tessera {
namespace {

constexpr const char* kTemplate = "MessageBox/MessageBox";
constexpr double kShowDelayMs = 5;
constexpr float kOpeningSeconds = 0.2f;
constexpr float kOpeningScale = 0.8f;

// A button instantiated for the dialog being built or shown. Until the dialog
// has opened it waits under the scene root, outside any canvas, so it is
// neither drawn nor pressable.
struct ButtonSlot {
  engine::Node* node = nullptr;
  engine::Lifetime alive;
  std::string name;
  engine::Vec3 position;

  engine::Node* get() const { return alive.expired() ? nullptr : node; }
  // The pressable component sits on a nested node. Any missing link gives null, so callers need a
  // single test.
  engine::Button* touchArea() const {
    engine::Node* button = get();
    engine::Node* area = button ? button->FindAnyDepth("TouchArea") : nullptr;
    return area ? area->GetComponent<engine::Button>() : nullptr;
  }
};

struct DialogState {
  ButtonSlot buttonA, buttonB;
  // Closes the dialog; in force when Show is called before any Alert or Confirm.
  std::function<bool(int)> buttonAction = [](int) { return true; };
  MessageBox* shown = nullptr;
  engine::Lifetime shownAlive;
  engine::TimerHandle pendingShow;
};

DialogState& State() {
  static DialogState state;
  return state;
}

void DestroyButton(ButtonSlot& slot) {
  if (engine::Node* node = slot.get()) {
    // Destroying can take until the end of the frame, so the button is switched off first and
    // vanishes at once.
    node->SetActive(false);
    node->Destroy();
  }
  slot = {};
}

// A missing node or text component only costs the label: a warning is logged and the dialog still
// appears.
void SetLabel(engine::Node* node, const std::string& where, const std::string& text) {
  auto* label = node ? node->GetComponent<engine::Text>() : nullptr;
  if (label)
    label->text = text;
  else
    engine::log::Warning("MessageBox: no text at \"{}\"", where);
}

ButtonSlot MakeButton(MessageBox::ButtonColor color, const std::string& text, engine::Vec3 position) {
  ButtonSlot slot;
  // Red has the value 1 and gives "Red", hence the template "MessageBox/Buttons/RedButton". A
  // value outside the table makes at() throw std::out_of_range.
  slot.name = MessageBox::ButtonNames.at(size_t(color));
  slot.position = position;
  slot.node = engine::InstantiateTemplate("MessageBox/Buttons/" + slot.name + "Button",
                                          engine::Engine::the().scene().root());
  // A slot without a node reads as null in get(), so the dialog opens without that button.
  if (!slot.node) return slot;
  slot.alive = slot.node->lifetime();
  SetLabel(slot.node->FindAnyDepth("Text"), slot.name + "Button/Text", text);
  slot.node->SetActive(true);
  return slot;
}

}  // namespace

// ---- the backdrop's fade mask

void MessageBoxFadeMask::Awake() {
  if (!backdrop) backdrop = node().GetComponent<engine::Image>();
  // Must be read before SetRange(1) below overwrites the colour's alpha with 0.
  if (backdrop) clearAlpha_ = backdrop->color.a;
  SetRange(1);
}

void MessageBoxFadeMask::SetRange(float range) {
  range_ = std::clamp(range, 0.f, 1.f);
  // With a template alpha of 0.6, range 0.25 gives 0.6 * 0.75 = 0.45.
  if (backdrop) backdrop->color.a = clearAlpha_ * (1 - range_);
}

engine::TweenHandle MessageBoxFadeMask::Fade(float to, float seconds, std::function<void()> done) {
  return engine::TweenFloat(
      node(), [this] { return range_; }, [this](float value) { SetRange(value); }, to, seconds,
      {.ease = engine::Ease::Linear, .onComplete = std::move(done), .owner = lifetime()});
}

// ---- building a dialog

void MessageBox::PrepareAlert(Decision action, const std::string& okText, ButtonColor okButtonColor) {
  engine::log::Info("★MessageBox Alert!!!");
  auto& state = State();
  DestroyButton(state.buttonA);
  // A second button left from an earlier Confirm would otherwise be attached to this alert.
  DestroyButton(state.buttonB);
  state.buttonA = MakeButton(okButtonColor, okText.empty() ? Localize::_("Ok") : okText, {0, -158, 0});
  state.buttonAction = std::move(action);
}

void MessageBox::PrepareConfirm(Decision action, const std::string& okText, const std::string& cancelText,
                                ButtonColor okButtonColor, ButtonColor cancelButtonColor) {
  auto& state = State();
  // The texts are resolved before anything is destroyed: Localize::_ throws on a missing key, and
  // the earlier buttons then stay as they were.
  std::string ok = okText.empty() ? Localize::_("Ok") : okText;
  std::string cancel = cancelText.empty() ? Localize::_("Cancel") : cancelText;
  DestroyButton(state.buttonA);
  DestroyButton(state.buttonB);
  // The two buttons lie 95 units either side of the centre, at the height of the alert's single
  // one.
  state.buttonA = MakeButton(okButtonColor, ok, {-95, -158, 0});
  state.buttonB = MakeButton(cancelButtonColor, cancel, {95, -158, 0});
  state.buttonAction = [action = std::move(action)](int index) {
    engine::log::Info("Button Action : {}", index);
    return action(index);
  };
}

void MessageBox::Show(const std::string& caption, const std::string& message) {
  engine::log::Info("show dialog:" + caption + "/" + message);
  Hide();
  auto& state = State();
  // A dialog asked for later replaces one still waiting to appear.
  state.pendingShow.Cancel();
  // The texts are captured by value because the caller's strings may be gone when the timer fires.
  state.pendingShow = engine::StartSingleShot(kShowDelayMs, [caption, message] {
    engine::Node* node = engine::InstantiateTemplate(kTemplate, engine::Engine::the().scene().root());
    if (!node) return;
    auto* box = node->GetComponent<MessageBox>();
    // _blockPanel is not required here; IsModal tests for it.
    if (!box || !box->_mainPanel || !box->_fadeMask) {
      engine::log::Error("template \"{}\" has no complete MessageBox component", kTemplate);
      node->Destroy();
      return;
    }
    auto& state = State();
    // Recorded before Open, whose last step compares instance() with the dialog to decide whether
    // it may take the buttons.
    state.shown = box;
    state.shownAlive = box->lifetime();
    box->Open(caption, message);
  });
}

void MessageBox::Open(const std::string& caption, const std::string& message) {
  // No back action or screen key reaches what lies under a shown dialog.
  engine::keys::BlockScreens(*this, [] { return true; });
  for (auto [path, text] : {std::pair{"FadeMask/MainPanel/Caption/Text", &caption},
                             std::pair{"FadeMask/MainPanel/Message/Text", &message}})
    SetLabel(node().Find(path), path, *text);
  // The backdrop is first made fully clear, and the panel is activated only once that is reported,
  // so the opening starts from a known state.
  _fadeMask->Fade(1, 0, Guard([this] {
    engine::log::Info("fadein message");
    _mainPanel->SetActive(true);
    _mainPanel->localScale = {kOpeningScale, kOpeningScale, 1};
    // Backdrop, alpha and scale run side by side for 0.2 s, the panel growing from 0.8 to 1; each
    // reports its end through its own `done`.
    engine::TweenParallel(
        {
            [this](auto done) { return _fadeMask->Fade(0, kOpeningSeconds, std::move(done)); },
            [this](auto done) {
              return engine::TweenAlpha(node(), 1, kOpeningSeconds,
                                        {.ease = engine::Ease::Linear, .onComplete = std::move(done), .owner = lifetime()});
            },
            [this](auto done) {
              return engine::TweenScale(*_mainPanel, {1, 1, 1}, kOpeningSeconds,
                                        {.ease = engine::Ease::OutQuad, .onComplete = std::move(done), .owner = lifetime()});
            },
        },
        Guard([this] {
          // A dialog closed or replaced while opening must not take the buttons, which may already
          // belong to the next one.
          if (instance() == this) AttachButtons();
        }));
  }));
}

void MessageBox::AttachButtons() {
  auto& state = State();
  int index = 0;
  for (ButtonSlot* slot : {&state.buttonA, &state.buttonB}) {
    if (engine::Node* button = slot->get()) {
      // The parent comes first, since localPosition is relative to it.
      button->SetParent(*_mainPanel);
      button->localPosition = slot->position;
      if (auto* touch = slot->touchArea()) {
        touch->onClick.RemoveAllListeners();
        // Name and index are captured by value, as the slot can be refilled for another dialog.
        touch->onClick.AddListener(Guard([this, name = slot->name, index] { OnButtonClick(name, index); }));
      }
    }
    // Counts empty slots too, so the second button keeps index 1 even when the first is missing.
    ++index;
  }
}

// ---- pressing and closing

void MessageBox::OnButtonClick(const std::string& name, int index) {
  engine::log::Info("Click button : " + name);
  auto& state = State();
  // Both buttons lose their listeners before the decision runs, so a quick second press on either
  // cannot run it again.
  for (ButtonSlot* slot : {&state.buttonA, &state.buttonB})
    if (auto* touch = slot->touchArea()) touch->onClick.RemoveAllListeners();
  // A copy: the callback may set up the next dialog.
  auto action = state.buttonAction;
  // A callback that called Alert or Confirm has already closed this dialog through Show. The next
  // one is still waiting for its timer, so IsOpen() is false and this Hide leaves it alone.
  if (action(index)) Hide();
}

void MessageBox::Hide() {
  auto& state = State();
  // Also guards the dereference below, because IsOpen tests the lifetime as well as the pointer.
  if (!IsOpen()) return;
  engine::Node& dialog = state.shown->node();
  // Cleared before the node is switched off, so instance() is already null for code that runs
  // during the deactivation.
  state.shown = nullptr;
  state.shownAlive.reset();
  // Gone from view and touch now; freed at the end of the frame, since the
  // press that closes it runs inside one of its own buttons.
  dialog.SetActive(false);
  dialog.Destroy();
}

bool MessageBox::IsOpen() {
  auto& state = State();
  return state.shown && !state.shownAlive.expired();
}

// A dialog whose template has no block panel is open but not modal.
bool MessageBox::IsModal() {
  return IsOpen() && State().shown->_blockPanel && State().shown->_blockPanel->activeInHierarchy();
}

MessageBox* MessageBox::instance() { return IsOpen() ? State().shown : nullptr; }

ENGINE_REGISTER_COMPONENT(MessageBoxFadeMask, "MessageBoxFadeMask", .Field("backdrop", &MessageBoxFadeMask::backdrop));
ENGINE_REGISTER_COMPONENT(MessageBox, "MessageBox",
                          .Field("_mainPanel", &MessageBox::_mainPanel)
                              .Field("_blockPanel", &MessageBox::_blockPanel)
                              .Field("_fadeMask", &MessageBox::_fadeMask));

}  // namespace Tessera
