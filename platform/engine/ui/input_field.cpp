#include "platform/engine/ui/input_field.h"

#include "platform/engine/engine.h"
#include "platform/engine/registry.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t CharacterCount(const std::string& utf8) {
  return size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return !IsContinuationByte(c); }));
}

// The start of the character that ends at `offset`.
size_t PreviousBoundary(const std::string& utf8, size_t offset) {
  if (offset == 0) return 0;
  --offset;
  while (offset > 0 && IsContinuationByte(utf8[offset])) --offset;
  return offset;
}

// The first `characters` characters of `utf8`.
std::string TakeCharacters(const std::string& utf8, size_t characters) {
  size_t end = 0, seen = 0;
  while (end < utf8.size()) {
    if (!IsContinuationByte(utf8[end]) && seen++ == characters) break;
    ++end;
  }
  return utf8.substr(0, end);
}

}  // namespace

void InputField::Awake() {
  if (!textComponent)
    if (Node* child = node().Find("Text")) textComponent = child->GetComponent<Text>();
  caret_ = text_.size();
  Show();
}

void InputField::OnDestroy() {
  // Going away is not the end of an edit: the handlers' objects may be going too.
  destroying_ = true;
  if (isFocused()) input::SetFocus(nullptr);
}

void InputField::SetText(std::string text) {
  if (text == text_) return;
  SetTextWithoutNotify(std::move(text));
  onValueChanged(text_);
}

void InputField::SetTextWithoutNotify(std::string text) {
  text_ = std::move(text);
  caret_ = text_.size();
  Show();
}

void InputField::SetCaretPosition(size_t position) {
  position = std::min(position, text_.size());
  while (position > 0 && position < text_.size() && IsContinuationByte(text_[position])) --position;
  caret_ = position;
}

std::string InputField::DisplayText() const {
  std::string shown = text_;
  shown.insert(std::min(caret_, shown.size()), composition_);
  return shown;
}

size_t InputField::DisplayCaretPosition() const { return std::min(caret_, text_.size()) + composition_.size(); }

bool InputField::CaretVisible() const {
  if (!isFocused() || readOnly) return false;
  if (caretBlinkRate <= 0) return true;
  double period = 1000.0 / caretBlinkRate;
  return std::fmod(Engine::the().NowMs() - lastEditMs_, period) < period / 2;
}

bool InputField::isFocused() const { return input::Focus() == this; }

bool InputField::IsInteractable() const {
  return interactable && !readOnly && IsActiveAndEnabled() && EffectiveInteractable(node());
}

void InputField::ActivateInputField() {
  if (!IsInteractable() || isFocused()) return;
  input::SetFocus(this);
  caret_ = text_.size();
  lastEditMs_ = Engine::the().NowMs();
}

void InputField::DeactivateInputField() {
  if (isFocused()) input::SetFocus(nullptr);
}

void InputField::OnTap(Vec2) { ActivateInputField(); }

void InputField::Insert(std::string utf8) {
  if (!multiLine) std::erase_if(utf8, [](char c) { return c == '\n' || c == '\r'; });
  if (characterLimit > 0) {
    size_t used = CharacterCount(text_);
    size_t room = used >= size_t(characterLimit) ? 0 : size_t(characterLimit) - used;
    utf8 = TakeCharacters(utf8, room);
  }
  if (utf8.empty()) return;
  text_.insert(caret_, utf8);
  caret_ += utf8.size();
  Changed();
}

void InputField::OnTextInput(const std::string& utf8) {
  if (readOnly) return;
  composition_.clear();
  Insert(utf8);
  Show();
}

void InputField::OnTextComposition(const std::string& utf8) {
  if (readOnly) return;
  composition_ = utf8;
  lastEditMs_ = Engine::the().NowMs();
  Show();
}

void InputField::OnBackspace() {
  // While the IME composes, it handles the key itself.
  if (readOnly || !composition_.empty() || caret_ == 0) return;
  size_t start = PreviousBoundary(text_, caret_);
  text_.erase(start, caret_ - start);
  caret_ = start;
  Changed();
}

void InputField::OnEnter() {
  if (multiLine) OnTextInput("\n");
  else DeactivateInputField();
}

void InputField::OnFocusLost() {
  composition_.clear();
  if (destroying_) return;
  Show();
  onEndEdit(text_);
}

void InputField::Changed() {
  lastEditMs_ = Engine::the().NowMs();
  Show();
  onValueChanged(text_);
}

void InputField::Show() {
  std::string shown = DisplayText();
  if (placeholder) {
    placeholder->SetEnabled(shown.empty());
    if (auto* hint = dynamic_cast<Text*>(placeholder)) hint->richText = false;
  }
  if (textComponent) {
    // What the user types is shown as typed: "<b>" is three characters, not bold.
    textComponent->richText = false;
    textComponent->text = std::move(shown);
  }
}

ENGINE_REGISTER_COMPONENT(InputField, "InputField",
                          .Field("textComponent", &InputField::textComponent)
                              .Field("placeholder", &InputField::placeholder)
                              .Field("readOnly", &InputField::readOnly)
                              .Field("multiLine", &InputField::multiLine)
                              .Field("interactable", &InputField::interactable)
                              .Field("characterLimit", &InputField::characterLimit)
                              .Field("caretBlinkRate", &InputField::caretBlinkRate)
                              .Custom("text", [](InputField& f, const YAML::Node& v, FieldContext&) {
                                f.SetTextWithoutNotify(v.as<std::string>());
                              }));

}  // namespace engine
