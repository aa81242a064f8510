#pragma once
// A text input field. A tap gives it the keyboard focus; typed text is
// inserted at the caret and shown as typed (tags are not styled), the IME's
// composition is shown at the caret until it is committed, Enter ends the edit
// (or breaks the line when multi-line), and losing the focus raises onEndEdit.
// A read-only field shows its text and takes no focus. A field destroyed while
// focused gives the focus up silently.

#include "platform/engine/event.h"
#include "platform/engine/input.h"
#include "platform/engine/node.h"
#include "platform/engine/ui/graphics.h"

#include <string>

namespace engine {

class InputField : public Component, public PointerHandler, public TextInputTarget {
 public:
  Text* textComponent = nullptr;   // shows the text; default: the Text of the child "Text"
  Graphic* placeholder = nullptr;  // shown while there is nothing to show
  bool readOnly = false;
  bool multiLine = false;
  bool interactable = true;
  int characterLimit = 0;  // in characters; 0: no limit
  float caretBlinkRate = 0.85f;  // blinks a second

  Event<std::string> onValueChanged;
  Event<std::string> onEndEdit;

  const std::string& text() const { return text_; }
  // Sets the text and puts the caret at its end; raises onValueChanged on a change.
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
  // on the frame clock from the last edit.
  bool CaretVisible() const;

  bool isFocused() const;
  bool IsInteractable() const;
  void ActivateInputField();
  // Gives the focus up; raises onEndEdit when it had it.
  void DeactivateInputField();

  void OnTap(Vec2 canvasPos) override;
  void OnTextInput(const std::string& utf8) override;
  void OnTextComposition(const std::string& utf8) override;
  void OnBackspace() override;
  void OnEnter() override;
  void OnFocusLost() override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void Insert(std::string utf8);
  void Changed();
  void Show();

  std::string text_;
  std::string composition_;
  size_t caret_ = 0;
  double lastEditMs_ = 0;
  bool destroying_ = false;
};

}  // namespace engine
