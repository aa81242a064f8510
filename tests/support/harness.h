#pragma once
// The headless test harness: a fresh engine per test, frames on a virtual
// clock (16.7 ms a frame unless a test says otherwise), waits on conditions and
// log lines with a frame limit, and the captured log.

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/log.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tessera::testing {

// Captures every log line while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;
  bool Contains(std::string_view text) const;
  size_t Count(std::string_view text) const;
  // Index of the first line holding `text` at or after `from`; -1 when none.
  int IndexOf(std::string_view text, int from = 0) const;
  std::string All() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  int sinkId_;
};

class Harness {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60.0;

  // Resets the engine (scene, timers, tweens, queued jobs, clock).
  Harness();
  ~Harness();

  // Loads resources/scenes/<name>.yml; false when it fails (the log says why).
  bool LoadScene(const std::string& name);
  // Instantiates a template from resources/ under the scene root (or `parent`).
  engine::Node* Instantiate(const std::string& resourcePath, engine::Node* parent = nullptr);
  // Builds a tree from YAML text under the scene root.
  engine::Node& Build(const std::string& yaml);

  void RunFrames(int frames, double frameSeconds = kFrameSeconds);
  // Runs frames until `condition` holds; false when `maxFrames` pass first.
  bool RunUntil(const std::function<bool()>& condition, int maxFrames, double frameSeconds = kFrameSeconds);
  bool WaitForLog(std::string_view text, int maxFrames, double frameSeconds = kFrameSeconds);
  // For work on real threads (workers, sockets, media): runs frames until
  // `condition` holds, pausing a millisecond between frames, for at most
  // `limit` of wall time.
  bool AwaitBackground(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                       double frameSeconds = kFrameSeconds);

  // Path search from the scene root as the app's own does: each segment may
  // match at any depth.
  engine::Node* Find(const std::string& path) const;

  // Taps the centre of the first on-screen node matching `path` through the
  // normal hit testing, within one frame. False when no such node is on screen.
  bool Tap(const std::string& path);
  // Presses the node's centre, moves by (dx, dy) over `frames` frames, lets go.
  bool Drag(const std::string& path, float dx, float dy, int frames = 10);

  const LogCapture& log() const { return log_; }
  LogCapture& log() { return log_; }
  engine::Engine& engine() { return engine::Engine::the(); }

 private:
  LogCapture log_;
};

}  // namespace tessera::testing
