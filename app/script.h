#pragma once
// The automation script: one command a line, run against the live app.
//
//   wait MS                   let MS milliseconds of the app's clock pass
//   wait-log TEXT [MS]        until a log line holding TEXT has been written
//                             (at any time since the start); fails after MS
//                             (default 10000)
//   tap NODE-PATH             down and up at the centre of the node
//   tap-text VISIBLE-TEXT     the same on the text showing VISIBLE-TEXT
//   drag NODE-PATH DX DY      press the node's centre, move by DX DY design
//                             units (y up) over several frames, release
//   type NODE-PATH TEXT       tap the node, then type TEXT
//   key NAME                  press a key: Escape, Space, Left, Right, Up,
//                             Down, Tab, Shift+Tab, Home, End, Delete,
//                             Backspace, Enter, F11, Ctrl+V (modifiers Shift,
//                             Ctrl, Alt joined by '+'); Space also types " "
//                             as a keyboard does
//   wheel NODE-PATH STEPS     turn the mouse wheel over the node's centre by
//                             STEPS notches, one a frame (fractions as a
//                             touchpad sends them): positive scrolls down
//                             (towards the end), negative up (back)
//   shot FILE.png             write the next frame as PNG (the screen capture
//                             service's own path), waiting until it is written
//   quit                      end the app (exit code 0)
//
// Empty lines and lines starting with '#' are skipped.

#include "platform/engine/keys.h"
#include "platform/engine/math.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessera::app {

struct ScriptCommand {
  enum class Kind { Wait, WaitLog, Tap, TapText, Drag, Type, Key, Wheel, Shot, Quit };
  Kind kind;
  int line = 0;
  std::string target;  // node path, visible text, log text or file
  std::string text;    // typed text
  double ms = 0;
  engine::Vec2 delta;
  engine::KeyEvent key;
  double steps = 0;  // wheel notches
};

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ScriptError naming the line.
std::vector<ScriptCommand> ParseScript(std::string_view text);

// Every log line since it was created.
class LogHistory {
 public:
  LogHistory();
  ~LogHistory();
  LogHistory(const LogHistory&) = delete;
  LogHistory& operator=(const LogHistory&) = delete;
  bool Contains(std::string_view text) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  int sink_;
};

class ScriptRunner {
 public:
  ScriptRunner(std::vector<ScriptCommand> commands, const LogHistory& log);

  // Before each frame: issues the input of the current command, moves on when
  // it is done.
  void BeforeFrame();

  bool finished() const { return next_ >= commands_.size() && !failure_; }
  // Why the script failed ("line 3: ..."), once it has.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  // Runs one step of the current command; true when the command is done.
  bool Step(const ScriptCommand& command);
  bool Press(const ScriptCommand& command);
  bool TurnWheel(const ScriptCommand& command);
  // The node the command names on screen; fails the script when there is none.
  engine::Node* Target(const ScriptCommand& command);
  bool Shoot(const ScriptCommand& command);
  void Fail(const ScriptCommand& command, const std::string& reason);

  std::vector<ScriptCommand> commands_;
  const LogHistory& log_;
  size_t next_ = 0;
  int step_ = 0;
  double startedMs_ = 0;
  engine::Vec2 pressAt_;
  // The shot being written: empty until its capture has ended.
  std::shared_ptr<std::optional<bool>> shot_;
  std::optional<std::string> failure_;
};

}  // namespace tessera::app
