/*
 * Turns the text of an automation script into commands and plays them against the live engine as
 * pointer, key, text and wheel input, log waits and captures. Parsing is all or nothing: the first
 * bad line throws, before any command has run. After that BeforeFrame calls Step for the current
 * command, which either finishes or asks for another frame. step_ tells a command how far it has
 * come, while startedMs_ and pressAt_ carry its start time and pointer position from frame to
 * frame. A command that fails while running sets failure_, which stops the script for good.
 */
#include "app/script.h"

#include "app/node_search.h"
#include "platform/capture.h"
#include "platform/engine/automation.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace tessera::app {
namespace {

using Kind = ScriptCommand::Kind;

constexpr double kDefaultLogWaitMs = 10000;
constexpr int kDragSteps = 10;

// A trailing '\r' is cut as well, so scripts with CRLF line ends parse alike.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits off the first word of `rest`.
std::string_view Word(std::string_view& rest) {
  rest = Trim(rest);
  auto end = rest.find_first_of(" \t");
  std::string_view word = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : Trim(rest.substr(end));
  return word;
}

// The whole of `s` has to be the number: "12px" and an empty string give nullopt. "inf" and "nan"
// do parse, hence the finite check for wheel, whose countdown in TurnWheel would otherwise never
// end.
std::optional<double> Number(std::string_view s) {
  double value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

ScriptCommand ParseLine(std::string_view line, int number) {
  auto fail = [&](const std::string& why) -> ScriptError {
    return ScriptError(fmt::format("line {}: {}", number, why));
  };
  std::string_view rest = line;
  std::string_view name = Word(rest);
  // Starts out as Quit, so the quit branch has only to refuse extra words.
  ScriptCommand c{Kind::Quit, number};
  auto needRest = [&](const char* what) {
    if (rest.empty()) throw fail(fmt::format("{} needs {}", name, what));
  };
  if (name == "wait") {
    auto ms = Number(rest);
    if (!ms || *ms < 0) throw fail("wait needs a time in ms");
    c.kind = Kind::Wait;
    c.ms = *ms;
  } else if (name == "wait-log") {
    needRest("a text");
    c.kind = Kind::WaitLog;
    c.ms = kDefaultLogWaitMs;
    // The last word is the time limit if it is a number and has text before it. "wait-log loaded
    // 500" looks for "loaded" for up to 500 ms, while "wait-log 500" looks for "500" with the
    // default limit. A text that itself ends in a number therefore needs a limit written after it.
    auto space = rest.find_last_of(" \t");
    if (space != std::string_view::npos) {
      if (auto ms = Number(rest.substr(space + 1)); ms && *ms >= 0) {
        c.ms = *ms;
        rest = Trim(rest.substr(0, space));
      }
    }
    c.target = rest;
  } else if (name == "tap" || name == "tap-text") {
    // The rest of the line is the target, so it may hold spaces; drag, type and wheel take one
    // word as their path.
    needRest(name == "tap" ? "a node path" : "a text");
    c.kind = name == "tap" ? Kind::Tap : Kind::TapText;
    c.target = rest;
  } else if (name == "drag") {
    c.kind = Kind::Drag;
    c.target = Word(rest);
    auto dx = Number(Word(rest));
    auto dy = Number(Word(rest));
    if (c.target.empty() || !dx || !dy || !rest.empty()) throw fail("drag needs NODE-PATH DX DY");
    c.delta = {float(*dx), float(*dy)};
  } else if (name == "type") {
    c.kind = Kind::Type;
    c.target = Word(rest);
    if (c.target.empty() || rest.empty()) throw fail("type needs NODE-PATH TEXT");
    c.text = rest;
  } else if (name == "key") {
    auto key = engine::ParseKeyName(rest);
    if (!key)
      throw fail("key needs one of Escape, Space, Left, Right, Up, Down, Tab, Shift+Tab, Home, End, Delete, "
                 "Backspace, Enter, F11, Ctrl+V");
    c.kind = Kind::Key;
    c.key = *key;
  } else if (name == "wheel") {
    c.kind = Kind::Wheel;
    c.target = Word(rest);
    auto steps = Number(Word(rest));
    if (c.target.empty() || !steps || !std::isfinite(*steps) || !rest.empty()) throw fail("wheel needs NODE-PATH STEPS");
    c.steps = *steps;
  } else if (name == "shot") {
    needRest("a file name");
    c.kind = Kind::Shot;
    c.target = rest;
  } else if (name == "quit") {
    if (!rest.empty()) throw fail("quit takes nothing after it");
  } else {
    throw fail(fmt::format("unknown command \"{}\"", name));
  }
  return c;
}

}  // namespace

std::vector<ScriptCommand> ParseScript(std::string_view text) {
  std::vector<ScriptCommand> commands;
  int number = 0;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Counted before blank lines and comments are skipped, so errors name the line an editor
    // shows.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    commands.push_back(ParseLine(line, number));
  }
  return commands;
}

// sink_ is the last member, so mutex_ and lines_ exist before the first line can arrive. The sink
// captures `this`, so the object must stay where it is.
LogHistory::LogHistory()
    : sink_(engine::log::AddSink([this](engine::log::Level, std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
      })) {}

// Unhooked while the members the sink writes to still exist.
LogHistory::~LogHistory() { engine::log::RemoveSink(sink_); }

bool LogHistory::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const auto& line : lines_)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, const LogHistory& log)
    : commands_(std::move(commands)), log_(log) {}

void ScriptRunner::BeforeFrame() {
  // Commands that finish at once run one after another in the same frame; the first that needs
  // more time ends the round.
  while (!failure_ && next_ < commands_.size()) {
    const ScriptCommand& command = commands_[next_];
    if (step_ == 0) startedMs_ = engine::Engine::the().NowMs();
    if (!Step(command)) return;
    ++next_;
    step_ = 0;
  }
}

bool ScriptRunner::Step(const ScriptCommand& c) {
  double elapsed = engine::Engine::the().NowMs() - startedMs_;
  switch (c.kind) {
    case Kind::Wait:
      // Leaving step 0 keeps BeforeFrame from setting startedMs_ anew each frame, which would hold
      // `elapsed` near zero and never end the wait.
      ++step_;
      return elapsed >= c.ms;
    case Kind::WaitLog:
      ++step_;
      if (log_.Contains(c.target)) return true;
      if (elapsed > c.ms) Fail(c, fmt::format("no log line with \"{}\" within {} ms", c.target, c.ms));
      return false;
    case Kind::Tap:
    case Kind::TapText:
      // Press raises step_ to 1 on the way down and to 2 on release, so a tap takes two frames.
      return Press(c) && step_ == 2;
    case Kind::Drag:
      if (step_ == 0) return Press(c) && false;
      if (step_ <= kDragSteps) {
        // With a DX of 50 the pointer goes to 5, 10 and so on up to 50 in steps 1 to 10; step 11
        // releases it there.
        engine::input::PointerMove(pressAt_ + c.delta * (float(step_) / kDragSteps));
        ++step_;
        return false;
      }
      engine::input::PointerUp(pressAt_ + c.delta);
      return true;
    case Kind::Type:
      // Steps 0 and 1 tap the node, and the text follows a frame after the release.
      if (step_ < 2) return Press(c) && false;
      engine::input::TextInput(c.text);
      return true;
    case Kind::Key:
      engine::input::KeyDown(c.key);
      if (c.key.key == engine::Key::Space && !(c.key.modifiers & (engine::kCtrl | engine::kAlt)))
        engine::input::TextInput(" ");
      return true;
    case Kind::Wheel:
      return TurnWheel(c);
    case Kind::Shot:
      return Shoot(c);
    case Kind::Quit:
      engine::Engine::the().RequestQuit(0);
      return true;
  }
  return true;
}

// Step 0 presses the centre of the command's node (for tap-text, of the
// characters it names), step 1 releases it (taps and typing); a drag keeps it
// pressed. False when the node is not there.
bool ScriptRunner::Press(const ScriptCommand& c) {
  if (step_ == 0) {
    std::optional<engine::Vec2> at;
    if (c.kind == Kind::TapText) {
      at = TextTapPoint(engine::Engine::the().scene().root(), c.target);
      if (!at) Fail(c, fmt::format("no active node on screen for \"{}\"", c.target));
    } else if (engine::Node* node = Target(c)) {
      at = engine::automation::CentreOf(*node);
    }
    if (!at) return false;
    pressAt_ = *at;
    engine::input::PointerDown(pressAt_);
  } else if (c.kind != Kind::Drag) {
    // Releases where the press was, without looking the node up again, since the tap may have
    // moved or removed it.
    engine::input::PointerUp(pressAt_);
  }
  ++step_;
  return true;
}

// A notch a frame over the node's centre, where the node was when the first went.
bool ScriptRunner::TurnWheel(const ScriptCommand& c) {
  if (step_ == 0) {
    engine::Node* node = Target(c);
    if (!node) return false;
    pressAt_ = engine::automation::CentreOf(*node);
  }
  // For 2.5 steps `left` is 2.5, 1.5 and 0.5, giving notches of 1, 1 and 0.5, and the last one
  // ends the command in its own frame. Zero steps send nothing, though the node must still be
  // there.
  double left = std::abs(c.steps) - step_;
  if (left <= 0) return true;
  float notch = float(std::min(1.0, left)) * (c.steps < 0 ? -1.f : 1.f);
  engine::input::Wheel(pressAt_, {0, notch});
  ++step_;
  return left <= 1;
}

engine::Node* ScriptRunner::Target(const ScriptCommand& c) {
  engine::Node* node = engine::automation::FindOnScreen(c.target);
  if (!node) Fail(c, fmt::format("no active node on screen for \"{}\"", c.target));
  return node;
}

// Step 0 asks for the next frame; the command is done once it is written.
bool ScriptRunner::Shoot(const ScriptCommand& c) {
  if (step_++ == 0) {
    // The callback shares ownership of the result, so it can still write it if the runner is gone
    // by then. Each shot gets a new one, empty while the capture is pending.
    shot_ = std::make_shared<std::optional<bool>>();
    engine::ScreenCapture::the().CaptureNextFrame(c.target, [shot = shot_](bool written) { *shot = written; });
    return false;
  }
  if (!shot_->has_value()) return false;
  if (**shot_) engine::log::Info("shot written: {}", c.target);
  else Fail(c, fmt::format("shot \"{}\" could not be written", c.target));
  return **shot_;
}

// Only records the reason; the step that calls it returns false, so the script stays on the failed
// command.
void ScriptRunner::Fail(const ScriptCommand& command, const std::string& reason) {
  failure_ = fmt::format("line {}: {}", command.line, reason);
}

}  // namespace tessera::app
