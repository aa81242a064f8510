#pragma once
// Pointer and keyboard input.
//
// Backends and the test harness queue events from any thread; the input phase
// of the next Frame processes them in order. Positions are canvas coordinates
// (design units, origin bottom-left, y up).
//
// A pointer that goes down hits the topmost drawn node that catches touches
// (reverse draw order; see HitTest). From that node upward it finds:
//   - the press target: the nearest Button or PointerHandler;
//   - the drag target: the nearest DragHandler (scroll view, slider, ...).
// Moving further than kDragThreshold from the press point with a drag target
// turns the press into a drag; a drag never taps. Going up without a drag over
// the same press target is a tap: the button clicks, the handler's OnTap runs.
// Without a drag target the movement does not matter.
//
// Keyboard and IME text go to the focused TextInputTarget; a pointer pressed
// anywhere but on the focused target takes the focus away.

#include "platform/engine/math.h"
#include "platform/engine/node.h"

#include <string>

namespace engine {

// Receives drags that start on its node or below it.
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  // `pressPos` is where the pointer went down, so the dragged thing can follow
  // the pointer exactly; OnDrag with the current position follows at once.
  virtual void OnBeginDrag(Vec2 pressPos) = 0;
  virtual void OnDrag(Vec2 canvasPos) = 0;
  virtual void OnEndDrag(Vec2 canvasPos) = 0;
};

// Receives presses and taps on its node or below it.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerDown(Vec2 canvasPos) {}
  virtual void OnTap(Vec2 canvasPos) {}
};

// Receives typed text while it has the focus.
class TextInputTarget {
 public:
  virtual ~TextInputTarget() = default;
  virtual void OnTextInput(const std::string& utf8) = 0;
  // The IME's text being composed (empty when the composition ends).
  virtual void OnTextComposition(const std::string& utf8) = 0;
  virtual void OnBackspace() = 0;
  virtual void OnEnter() = 0;
  virtual void OnFocusLost() = 0;
};

namespace input {

// Movement in design units after which a press becomes a drag.
inline constexpr float kDragThreshold = 10;

void PointerDown(Vec2 canvasPos, int pointerId = 0);
void PointerMove(Vec2 canvasPos, int pointerId = 0);
void PointerUp(Vec2 canvasPos, int pointerId = 0);
void TextInput(std::string utf8);
void TextComposition(std::string utf8);
void KeyBackspace();
void KeyEnter();

// Runs every queued event; called by the input phase of Engine::Frame.
void ProcessQueued();

// The topmost node at `canvasPos` that catches touches, or null. The canvases
// are tried in reverse draw order (CanvasesInDrawOrder: the highest sorting
// order first); only active nodes below them count. A node catches when it
// has an enabled Graphic with raycastTarget whose rectangle holds the point. A
// canvas group that does not block raycasts hides its subtree from the test
// (unless a group below it ignores its parents), a mask or a scroll view's
// viewport hides what lies outside it, and a switched-off camera hides
// everything below it.
Node* HitTest(Vec2 canvasPos);

// The focus of keyboard and IME text (null: none). The target must be a
// component (its lifetime ends the focus). Changing the focus tells the old
// target OnFocusLost.
void SetFocus(TextInputTarget* target);
TextInputTarget* Focus();
// True while a text target has the focus (the backend starts IME input then).
bool TextInputActive();

// Forgets queued events, pressed pointers and the focus (Engine::Reset).
void Reset();

}  // namespace input
}  // namespace engine
