/*
 * Drives the one shared engine from a test and captures its log. Each wait alternates between
 * checking a condition and running a frame, so engine time moves only when a helper runs frames.
 * Gestures bring the layout up to date, find a node on screen, queue pointer events at its centre
 * and run frames to have them handled. Since the engine is shared, the harness resets it at both
 * ends of its life.
 */
#include "tests/support/harness.h"

#include "platform/engine/automation.h"
#include "platform/engine/input.h"

#include <thread>

namespace tessera::testing {

LogCapture::LogCapture() {
  // The sink holds `this`, so the capture cannot be copied and must remove the sink before it
  // dies. Lines are copied under the lock, as worker threads may log too.
  sinkId_ = engine::log::AddSink([this](engine::log::Level, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  });
}

LogCapture::~LogCapture() { engine::log::RemoveSink(sinkId_); }

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::Contains(std::string_view text) const { return IndexOf(text) >= 0; }

size_t LogCapture::Count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (auto& line : lines_)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

int LogCapture::IndexOf(std::string_view text, int from) const {
  std::lock_guard lock(mutex_);
  // A negative `from` starts at the first line, and one past the end finds nothing.
  for (size_t i = size_t(std::max(0, from)); i < lines_.size(); ++i)
    if (lines_[i].find(text) != std::string::npos) return int(i);
  return -1;
}

std::string LogCapture::All() const {
  std::lock_guard lock(mutex_);
  std::string all;
  for (auto& line : lines_) all += line + "\n";
  return all;
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

// log_ is a member and already listening here, so lines logged by the reset are captured too.
Harness::Harness() { engine::Engine::the().Reset(); }

Harness::~Harness() { engine::Engine::the().Reset(); }

bool Harness::LoadScene(const std::string& name) { return engine::Engine::the().LoadSceneNow(name); }

engine::Node* Harness::Instantiate(const std::string& resourcePath, engine::Node* parent) {
  return engine::InstantiateTemplate(resourcePath, parent ? *parent : engine::Engine::the().scene().root());
}

engine::Node& Harness::Build(const std::string& yaml) {
  return engine::Engine::the().scene().root().AddChild(engine::ParseNodeTree(yaml, "(test)"));
}

void Harness::RunFrames(int frames, double frameSeconds) {
  for (int i = 0; i < frames; ++i) engine::Engine::the().Frame(frameSeconds);
}

bool Harness::RunUntil(const std::function<bool()>& condition, int maxFrames, double frameSeconds) {
  for (int i = 0; i < maxFrames; ++i) {
    if (condition()) return true;
    engine::Engine::the().Frame(frameSeconds);
  }
  // One last check covers the final frame: a limit of 2 gives up to three checks around two
  // frames, and a limit of 0 checks without running any.
  return condition();
}

bool Harness::WaitForLog(std::string_view text, int maxFrames, double frameSeconds) {
  return RunUntil([&] { return log_.Contains(text); }, maxFrames, frameSeconds);
}

bool Harness::AwaitBackground(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                              double frameSeconds) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // Tested only after the condition fails, so a condition that already holds succeeds even with
    // no time left.
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine::Engine::the().Frame(frameSeconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

engine::Node* Harness::Find(const std::string& path) const {
  std::string_view rest = path;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return engine::Engine::the().scene().root().FindAnyDepth(rest);
}

bool Harness::Tap(const std::string& path) {
  engine::Engine::the().RunLayout();
  auto* node = engine::automation::FindOnScreen(path);
  if (!node) return false;
  auto at = engine::automation::CentreOf(*node);
  // Press and release are both sent before the frame runs, which keeps the tap within one frame.
  engine::input::PointerDown(at);
  engine::input::PointerUp(at);
  RunFrames(1);
  return true;
}

bool Harness::Drag(const std::string& path, float dx, float dy, int frames) {
  engine::Engine::the().RunLayout();
  auto* node = engine::automation::FindOnScreen(path);
  if (!node) return false;
  auto from = engine::automation::CentreOf(*node);
  engine::input::PointerDown(from);
  RunFrames(1);
  for (int i = 1; i <= frames; ++i) {
    // Each position is worked out from the start, so rounding does not build up: dx = 100 over 4
    // frames moves to 25, 50, 75 and 100. With no frames the pointer is just released at the
    // target.
    float f = float(i) / float(frames);
    engine::input::PointerMove({from.x + dx * f, from.y + dy * f});
    RunFrames(1);
  }
  engine::input::PointerUp({from.x + dx, from.y + dy});
  RunFrames(1);
  return true;
}

}  // namespace tessera::testing
