#include "platform/engine/ui/input_field.h"

#include "platform/clipboard.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui/text_layout.h"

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

// The end of the character that starts at `offset`.
size_t NextBoundary(const std::string& utf8, size_t offset) {
  if (offset >= utf8.size()) return utf8.size();
  ++offset;
  while (offset < utf8.size() && IsContinuationByte(utf8[offset])) ++offset;
  return offset;
}

size_t LineStart(const std::string& utf8, size_t offset) {
  if (offset == 0) return 0;
  auto newline = utf8.rfind('\n', offset - 1);
  return newline == std::string::npos ? 0 : newline + 1;
}

size_t LineEnd(const std::string& utf8, size_t offset) {
  auto newline = utf8.find('\n', offset);
  return newline == std::string::npos ? utf8.size() : newline;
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

// Where a window `size` long starts so that it holds [low, high] (the caret
// along one axis), moved as little as possible from `current` and kept within
// the content [contentLow, contentHigh], which is longer than the window.
float WindowShowing(float current, float low, float high, float size, float contentLow, float contentHigh) {
  float window = high - size > low ? low : std::clamp(current, high - size, low);
  return std::clamp(window, contentLow, contentHigh - size);
}

}  // namespace

void InputField::Awake() {
  if (!textComponent)
    if (Node* child = node().Find("Text")) textComponent = child->GetComponent<Text>();
  if (textComponent && &textComponent->node() != &node()) {
    textBase_ = textComponent->node().localPosition;
    if (!node().GetComponent<RectMask>()) {
      clip_ = &node().AddComponent<RectMask>();
      clip_->SetEnabled(false);
    }
  }
  caret_ = text_.size();
  Show();
}

void InputField::OnDestroy() {
  // Going away is not the end of an edit: the handlers' objects may be going too.
  destroying_ = true;
  if (isFocused()) input::SetFocus(nullptr);
}

size_t InputField::ByteLimit() const { return size_t(byteLimit > 0 ? byteLimit : kDefaultByteLimit); }

std::string InputField::Fit(std::string utf8, size_t keptBytes, size_t keptCharacters) const {
  size_t room = ByteLimit() > keptBytes ? ByteLimit() - keptBytes : 0;
  if (utf8.size() > room) {
    // Cut before the character that would not fit whole.
    size_t cut = room;
    while (cut > 0 && IsContinuationByte(utf8[cut])) --cut;
    utf8.resize(cut);
  }
  if (characterLimit > 0) {
    size_t limit = size_t(characterLimit);
    utf8 = TakeCharacters(utf8, keptCharacters >= limit ? 0 : limit - keptCharacters);
  }
  return utf8;
}

void InputField::SetText(std::string text) {
  text = Fit(std::move(text), 0, 0);
  if (text == text_) return;
  SetTextWithoutNotify(std::move(text));
  onValueChanged(text_);
}

void InputField::SetTextWithoutNotify(std::string text) {
  text_ = Fit(std::move(text), 0, 0);
  caret_ = text_.size();
  Show();
}

void InputField::SetCaretPosition(size_t position) {
  position = std::min(position, text_.size());
  while (position > 0 && position < text_.size() && IsContinuationByte(text_[position])) --position;
  MoveCaret(position);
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
  if (!isFocused()) input::SetFocus(this);
}

void InputField::DeactivateInputField() {
  if (isFocused()) input::SetFocus(nullptr);
}

void InputField::OnTap(Vec2) { ActivateInputField(); }

void InputField::Insert(std::string_view utf8) {
  // Line breaks a single line drops, and carriage returns, are left out while
  // copying; the copy stops a byte past the room left, so a huge paste costs
  // no more than what fits.
  size_t room = ByteLimit() > text_.size() ? ByteLimit() - text_.size() : 0;
  std::string accepted;
  accepted.reserve(std::min(utf8.size(), room + 1));
  for (char c : utf8) {
    if (accepted.size() > room) break;
    if (c != '\r' && (c != '\n' || multiLine)) accepted += c;
  }
  accepted = Fit(std::move(accepted), text_.size(), characterLimit > 0 ? CharacterCount(text_) : 0);
  if (accepted.empty()) return;
  text_.insert(caret_, accepted);
  caret_ += accepted.size();
  Changed();
}

void InputField::EraseCharacter(size_t start, size_t end) {
  text_.erase(start, end - start);
  caret_ = start;
  Changed();
}

void InputField::MoveCaret(size_t position) {
  caret_ = position;
  lastEditMs_ = Engine::the().NowMs();
  viewDirty_ = true;
}

void InputField::Paste() {
  if (Clipboard::installed()) Insert(Clipboard::the().Text());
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

bool InputField::OnKey(const KeyEvent& key) {
  if (readOnly) return false;
  // While the IME composes, it handles the keys itself.
  if (!composition_.empty()) return true;
  if (key.ctrl()) {
    if (key != KeyEvent{Key::V, kCtrl}) return false;
    Paste();
    return true;
  }
  switch (key.key) {
    case Key::Left: MoveCaret(PreviousBoundary(text_, caret_)); return true;
    case Key::Right: MoveCaret(NextBoundary(text_, caret_)); return true;
    case Key::Home: MoveCaret(LineStart(text_, caret_)); return true;
    case Key::End: MoveCaret(LineEnd(text_, caret_)); return true;
    case Key::Backspace:
      if (caret_ > 0) EraseCharacter(PreviousBoundary(text_, caret_), caret_);
      return true;
    case Key::Delete:
      if (caret_ < text_.size()) EraseCharacter(caret_, NextBoundary(text_, caret_));
      return true;
    case Key::Enter:
      if (multiLine) OnTextInput("\n");
      else DeactivateInputField();
      return true;
    case Key::Escape: DeactivateInputField(); return true;
    case Key::Space: return true;  // the space itself comes as typed text
    default: return false;
  }
}

void InputField::OnFocusGained() { MoveCaret(text_.size()); }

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
  viewDirty_ = true;
}

void InputField::Layout() {
  if (!viewDirty_) return;
  viewDirty_ = false;
  KeepCaretInView();
}

// Works in layout coordinates (x right, y down from the top of the laid-out
// text): the view is a window of the box's size over the text, and the
// offsets say where that window starts.
void InputField::KeepCaretInView() {
  if (!textComponent || &textComponent->node() == &node() || !FontMetrics::installed()) return;
  Node& shown = textComponent->node();
  shown.localPosition = textBase_;
  shown.RefreshLayout();
  Rect box = shown.localRect();
  Vec2 unscrolledAt = node().worldTransform().Inverse().Apply(shown.worldPosition());
  // The renderer draws the same layout: the text is laid out once per change.
  const TextLayout& layout = CachedLayout(*textComponent, box.width);
  Rect caret = CaretRect(*textComponent, layout, box.width, DisplayCaretPosition());

  // Down the lines. Unscrolled, the renderer aligns the text in the box, so
  // the window starts `aligned` into it; moving the text up by s starts it at
  // aligned + s.
  float height = std::max(layout.preferredHeight, caret.yMax());
  float aligned = -(box.height - height) * VerticalFactor(textComponent->alignment);
  scroll_.y = height <= box.height
                  ? 0
                  : WindowShowing(aligned + scroll_.y, caret.y, caret.yMax(), box.height, 0, height) - aligned;

  // Along a line: moving the text left by h starts the window at h.
  float left = caret.x, right = caret.x;
  for (const TextLine& line : layout.lines) {
    left = std::min(left, line.left);
    right = std::max(right, line.left + line.width);
  }
  bool overflows = right - left > box.width;
  scroll_.x = overflows ? WindowShowing(scroll_.x, caret.x, caret.x, box.width, left, right) : 0;
  shown.localPosition = textBase_ + Vec3{-scroll_.x, scroll_.y, 0};
  // Text that does not fit shows only within its own rectangle.
  if (clip_) {
    clip_->SetEnabled(overflows || height > box.height);
    clip_->area = {box.x + unscrolledAt.x, box.y + unscrolledAt.y, box.width, box.height};
  }
}

ENGINE_REGISTER_COMPONENT(InputField, "InputField",
                          .Field("textComponent", &InputField::textComponent)
                              .Field("placeholder", &InputField::placeholder)
                              .Field("readOnly", &InputField::readOnly)
                              .Field("multiLine", &InputField::multiLine)
                              .Field("interactable", &InputField::interactable)
                              .Field("characterLimit", &InputField::characterLimit)
                              .Field("byteLimit", &InputField::byteLimit)
                              .Field("caretBlinkRate", &InputField::caretBlinkRate)
                              .Custom("text", [](InputField& f, const YAML::Node& v, FieldContext&) {
                                f.SetTextWithoutNotify(v.as<std::string>());
                              }));

}  // namespace engine
