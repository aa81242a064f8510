#include "app/run_loop.h"

#include "platform/engine/engine.h"
#include "platform/files.h"
#include "platform/log.h"

#include <SDL_hints.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <thread>
#include <vector>

namespace tessera::app {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr auto kFramePeriod = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
constexpr double kLongestFrameSeconds = 0.1;  // after a stall the clock jumps at most this far

// When a frame started and when it had been presented; the wait for the next
// frame comes after.
struct FrameTime {
  Clock::time_point start, presented;
};

// Set by the signal handler, read by the loop: the handler does nothing else.
volatile std::sig_atomic_t quitSignal = 0;

extern "C" void OnQuitSignal(int signal) { quitSignal = signal; }

// Asks the engine to quit once a quit signal has come; true then.
bool QuitOnSignal(engine::Engine& engine) {
  int signal = quitSignal;
  if (signal == 0) return false;
  engine::log::Info("app: {} received, quitting", signal == SIGINT ? "SIGINT" : "SIGTERM");
  engine.RequestQuit(0);
  return true;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A line a frame: its length (to the next frame's start; the last one ends when
// presented) and its busy part, in ms.
std::string FrameTable(const std::vector<FrameTime>& frames) {
  std::string table;
  for (size_t i = 0; i < frames.size(); ++i) {
    Clock::time_point end = i + 1 < frames.size() ? frames[i + 1].start : frames[i].presented;
    table += fmt::format("{:.3f} {:.3f}\n", Ms(end - frames[i].start), Ms(frames[i].presented - frames[i].start));
  }
  return table;
}

void WriteFrameTable(const std::string& file, const std::vector<FrameTime>& frames) {
  try {
    engine::files::ReplaceFileAtomically(std::filesystem::absolute(file), FrameTable(frames), 0644);
  } catch (const std::exception& e) {
    engine::log::Error("frame stats not written to {}: {}", file, e.what());
  }
}

// The loop itself; `frames`, when given, gets the times of every frame.
int RunFrames(const Options& options, Backends& backends, ScriptRunner* script, std::vector<FrameTime>* frames) {
  engine::Engine& engine = engine::Engine::the();
  bool virtualTime = options.headless && options.fast;
  auto last = Clock::now();
  auto nextFrame = last;
  while (!engine.QuitRequested() && !QuitOnSignal(engine)) {
    auto start = Clock::now();
    backends.display->PumpEvents();
    if (script) script->BeforeFrame();

    auto now = Clock::now();
    double elapsed = std::chrono::duration<double>(now - last).count();
    last = now;
    engine.Frame(virtualTime ? kFrameSeconds : std::min(elapsed, kLongestFrameSeconds));

    backends.display->Present();
    if (frames) frames->push_back({start, Clock::now()});

    if (script && script->failure()) {
      engine::log::Flush();
      std::printf("script failed: %s\n", script->failure()->c_str());
      std::fflush(stdout);
      return 1;
    }
    if (script && script->finished() && options.headless) break;
    if (!virtualTime) {
      // Frames start on a 1/60 s grid, so the time between one frame's end and the
      // next one's start does not add up to a lower rate; after a long frame the
      // grid starts again from now rather than rushing frames to catch up.
      nextFrame = std::max(nextFrame + kFramePeriod, Clock::now());
      std::this_thread::sleep_until(nextFrame);
    }
  }
  return engine.QuitRequested().value_or(0);
}

}  // namespace

void CatchQuitSignals() {
  // SDL would turn them into a quit event that only a window reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

int RunLoop(const Options& options, Backends& backends, ScriptRunner* script) {
  if (options.frameStats.empty()) return RunFrames(options, backends, script, nullptr);
  std::vector<FrameTime> frames;
  int code = RunFrames(options, backends, script, &frames);
  WriteFrameTable(options.frameStats, frames);
  return code;
}

}  // namespace tessera::app
