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
// Without a drag target the movement does not matter. A button held by a
// pointer looks pressed while the pointer stays over it, until it lets go or
// the press turns into a drag.
//
// Keyboard and IME text go to the focused TextInputTarget; a pointer pressed
// anywhere but on the focused target takes the focus away, and so does the
// target going inactive, disabled or non-interactable (checked every input
// phase). Keys go to the focused target first, then as keys.h says.
//
// The mouse wheel (and a touchpad's two-finger scroll) goes to the nearest
// WheelHandler above the node under the pointer that takes it; an up-and-down
// turn that none takes goes sideways (down = right) to one that takes that;
// with nothing there, nothing happens. A mouse hovering without a button held
// (desktop) lightens the interactable button under it and tells the backend
// whether what is under it can be tapped (for the hand cursor); touches never
// hover.

#include "platform/engine/keys.h"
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
  // False while a tap would do nothing (the cursor then is no hand).
  virtual bool Tappable() const { return true; }
};

// Receives wheel and touchpad scrolling over its node or below it.
class WheelHandler {
 public:
  virtual ~WheelHandler() = default;
  // `steps` in wheel notches (fractions from a touchpad): y > 0 towards the
  // end of the content (down), x > 0 to the right. False when it does not
  // scroll along those axes; the wheel then goes on upward.
  virtual bool OnWheel(Vec2 steps) = 0;
};

// Receives typed text and keys while it has the focus.
class TextInputTarget {
 public:
  virtual ~TextInputTarget() = default;
  virtual void OnTextInput(const std::string& utf8) = 0;
  // The IME's text being composed (empty when the composition ends).
  virtual void OnTextComposition(const std::string& utf8) = 0;
  // True when the target used the key; otherwise it goes on (keys.h).
  virtual bool OnKey(const KeyEvent& key) = 0;
  virtual void OnFocusGained() {}
  virtual void OnFocusLost() = 0;
  // False once it cannot be typed into (read-only, not interactable): it then
  // takes no focus, and loses the one it has.
  virtual bool AcceptsFocus() const { return true; }
};

namespace input {

// Movement in design units after which a press becomes a drag.
inline constexpr float kDragThreshold = 10;

void PointerDown(Vec2 canvasPos, int pointerId = 0);
void PointerMove(Vec2 canvasPos, int pointerId = 0);
void PointerUp(Vec2 canvasPos, int pointerId = 0);
void TextInput(std::string utf8);
void TextComposition(std::string utf8);
void KeyDown(KeyEvent key);
// `steps` as WheelHandler::OnWheel takes them, at the pointer's position.
void Wheel(Vec2 canvasPos, Vec2 steps);
// The mouse moved with no button held, or left the window (desktop only).
void MouseHover(Vec2 canvasPos);
void MouseLeft();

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
// target OnFocusLost and the new one OnFocusGained; a target that cannot take
// the focus (CanTakeFocus) does not get it.
void SetFocus(TextInputTarget* target);
TextInputTarget* Focus();
// True while a text target has the focus (the backend starts IME input then).
bool TextInputActive();
// Active, enabled, not being destroyed, and accepting the focus.
bool CanTakeFocus(const TextInputTarget& target);
// Drops the focus when it is on `node` or below it (a screen that leaves).
void DropFocusUnder(const Node& node);

// True when the mouse hovers over something a tap would act on (as of the
// last input phase).
bool PointerOverTappable();

// Forgets queued events, pressed pointers and the focus (Engine::Reset).
void Reset();

}  // namespace input
}  // namespace engine
