#pragma once
// Keys of a desktop program: the key event, its names, and who gets it.
//
// A key goes first to the focused text field (input.h), which may use it
// (caret keys, Delete, Enter, Ctrl+V, Escape ending the edit). Tab and
// Shift+Tab then move the focus between the fields of one screen. Otherwise,
// unless something blocks the screens (a dialog, the loading overlay, a
// transition; see BlockScreens):
//   - Escape is the back action: the topmost screen that claims back goes one
//     level back, and no other;
//   - any other key is offered to the screens' key listeners, topmost first,
//     until one uses it; only while no field has the focus.
// A key that none of them used goes to the app's key bindings (Bind), which
// nothing blocks: the one place where program-wide shortcuts are bound.
//
// "Topmost" is what is drawn on top: canvases by sorting order, then
// hierarchy order within a canvas (later siblings and children over their
// parents); owners outside every drawn canvas rank below all of them.
// Registrations belong to a component: they count only while it is active in
// the hierarchy, and end with it. Nobody reads raw keys to go back.

#include "platform/engine/node.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class Key { Escape, Space, Left, Right, Up, Down, Tab, Home, End, Delete, Backspace, Enter, F11, V };

enum KeyModifier : unsigned { kNoModifier = 0, kShift = 1, kCtrl = 2, kAlt = 4 };

struct KeyEvent {
  Key key = Key::Escape;
  unsigned modifiers = kNoModifier;

  bool shift() const { return modifiers & kShift; }
  bool ctrl() const { return modifiers & kCtrl; }
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// "Escape", "Left", "Shift+Tab", "Ctrl+V": modifiers (Shift, Ctrl, Alt) joined
// by '+' before the key's name; nullopt for anything else.
std::optional<KeyEvent> ParseKeyName(std::string_view name);
std::string KeyName(const KeyEvent& key);

namespace keys {

// Escape, when nothing blocks, calls `goBack` of the topmost owner whose
// `claims()` holds now (a screen claims back while it is shown and not in a
// transition of its own).
void OnBack(const Component& owner, std::function<bool()> claims, std::function<void()> goBack);
// Keys that no field used, while no field has the focus and nothing blocks;
// `handler` returns true when it used the key.
void OnKey(const Component& owner, std::function<bool(const KeyEvent&)> handler);
// While `blocking()` holds and the owner is active, no screen gets the back
// action or keys, and Tab does not move into a screen without a focused field.
void BlockScreens(const Component& owner, std::function<bool()> blocking);
bool ScreensBlocked();

// A program-wide shortcut for a key nothing else used (full screen on F11).
// Replaces an earlier binding of the same key; lives until Reset.
void Bind(KeyEvent key, std::function<void()> action);

// Routes a key the focused field did not use (the input phase calls it).
void Dispatch(const KeyEvent& key, bool fieldFocused);
// Forgets every registration and binding (Engine::Reset).
void Reset();

}  // namespace keys
}  // namespace engine
