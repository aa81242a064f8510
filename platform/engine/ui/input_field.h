#pragma once
// A text input field. A tap (or Tab) gives it the keyboard focus; typed and
// pasted text (Ctrl+V) is inserted at the caret and shown as typed (tags are
// not styled), the IME's composition is shown at the caret until it is
// committed. Left and Right move the caret a character, Home and End to the
// start and end of its line; Backspace and Delete remove the character before
// and after it. Enter ends the edit (or breaks the line when multi-line), so
// does Escape, and losing the focus raises onEndEdit. A read-only field shows
// its text and takes no focus. A field destroyed while focused gives the
// focus up silently; one that goes inactive, disabled or non-interactable
// loses it in the next input phase.
//
// Text is held to `byteLimit` bytes of UTF-8 (and `characterLimit`
// characters, when set), cut at a character boundary, whether typed, committed
// by the IME, pasted or set. The shown text moves within the field to keep
// the caret in view (down the lines of a multi-line field, along the line of
// a single-line one); text that does not fit is clipped to its own rectangle.

#include "platform/engine/event.h"
#include "platform/engine/input.h"
#include "platform/engine/node.h"
#include "platform/engine/ui/graphics.h"

#include <string>
#include <string_view>

namespace engine {

class InputField : public Component, public PointerHandler, public TextInputTarget {
 public:
  // The byte limit of a field that sets none: far above any form's message,
  // and small enough that laying the whole text out stays quick.
  static constexpr int kDefaultByteLimit = 16 * 1024;

  Text* textComponent = nullptr;   // shows the text; default: the Text of the child "Text"
  Graphic* placeholder = nullptr;  // shown while there is nothing to show
  bool readOnly = false;
  bool multiLine = false;
  bool interactable = true;
  int characterLimit = 0;  // in characters; 0: no limit
  int byteLimit = 0;       // in bytes of UTF-8; 0: kDefaultByteLimit
  float caretBlinkRate = 0.85f;  // blinks a second

  Event<std::string> onValueChanged;
  Event<std::string> onEndEdit;

  const std::string& text() const { return text_; }
  // Sets the text (cut to the limits) and puts the caret at its end; raises
  // onValueChanged on a change.
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);
  // The IME's text being composed, not yet part of text().
  const std::string& composition() const { return composition_; }
  // A byte offset into text(), always at a character boundary.
  size_t caretPosition() const { return caret_; }
  void SetCaretPosition(size_t position);
  // The text as shown: the composition sits at the caret.
  std::string DisplayText() const;
  // The caret's byte offset in DisplayText(): after the composition.
  size_t DisplayCaretPosition() const;
  // While focused and editable, on for the first half of each blink, counted
  // on the frame clock from the last edit or caret move.
  bool CaretVisible() const;
  // How far the shown text is moved to keep the caret in view: x to the
  // left, y up, in design units.
  Vec2 textScroll() const { return scroll_; }

  bool isFocused() const;
  bool IsInteractable() const;
  void ActivateInputField();
  // Gives the focus up; raises onEndEdit when it had it.
  void DeactivateInputField();

  void OnTap(Vec2 canvasPos) override;
  bool Tappable() const override { return IsInteractable(); }
  void OnTextInput(const std::string& utf8) override;
  void OnTextComposition(const std::string& utf8) override;
  bool OnKey(const KeyEvent& key) override;
  void OnFocusGained() override;
  void OnFocusLost() override;
  bool AcceptsFocus() const override { return IsInteractable(); }

 protected:
  void Awake() override;
  void Layout() override;
  void OnDestroy() override;

 private:
  size_t ByteLimit() const;
  // `utf8` cut to what the limits leave room for.
  std::string Fit(std::string utf8, size_t keptBytes, size_t keptCharacters) const;
  void Insert(std::string_view utf8);
  void EraseCharacter(size_t start, size_t end);
  void MoveCaret(size_t position);
  void Paste();
  void Changed();
  void Show();
  void KeepCaretInView();

  std::string text_;
  std::string composition_;
  size_t caret_ = 0;
  double lastEditMs_ = 0;
  bool destroying_ = false;
  // Keeping the caret in view: where the text node sits unscrolled, and
  // whether the shown text or caret changed since the last layout step.
  Vec3 textBase_;
  Vec2 scroll_;
  RectMask* clip_ = nullptr;  // the field's own, when the scene gave it none
  bool viewDirty_ = true;
};

}  // namespace engine
