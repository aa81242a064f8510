/*
 * Passes each message at or above the current level to the console, an optional file and the added
 * sinks, in that order. One state, created on first use, holds the loggers, the level and the
 * sinks. A single mutex guards it, so messages from several threads go out one at a time and
 * settings change only between them.
 */
#include "platform/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace engine::log {
namespace {

constexpr const char* kFileLoggerName = "tessera-file";
// A killed program loses at most this much of its log file.
constexpr std::chrono::seconds kFileFlushPeriod{1};

struct State {
  // Held while sinks run, so a sink that calls back into this log would wait on itself.
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> console;
  std::shared_ptr<spdlog::logger> file;
  bool consoleEnabled = true;
  Level level =
#ifdef NDEBUG
      Level::Info;
#else
      Level::Debug;
#endif
  std::map<int, Sink> sinks;
  int nextSinkId = 1;
  bool flusherStarted = false;
};

State& state() {
  static State* s = [] {
    auto* st = new State;  // never destroyed: logging may happen during static teardown
    st->console = std::make_shared<spdlog::logger>("tessera", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    st->console->set_pattern("%H:%M:%S.%e %^%l%$ %v");
    st->console->set_level(spdlog::level::trace);
    return st;
  }();
  return *s;
}

spdlog::level::level_enum ToSpd(Level level) {
  switch (level) {
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warning: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

// spdlog's flusher thread flushes the loggers of its registry. It takes no
// signals: a program that waits for them on a thread of its own (sigwait)
// blocks them only after the log is set up.
void StartFlusher(State& s) {
  if (std::exchange(s.flusherStarted, true)) return;
  // A new thread inherits its creator's signal mask, so everything is blocked just while the
  // flusher is created, and then the caller's mask returns.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  spdlog::flush_every(kFileFlushPeriod);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void Write(Level level, std::string_view message) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (level < s.level) return;
  // The message is an argument of "{}", so braces in it are not read as a format.
  if (s.consoleEnabled) s.console->log(ToSpd(level), "{}", message);
  if (s.file) s.file->log(ToSpd(level), "{}", message);
  for (auto& [id, sink] : s.sinks) sink(level, message);
}

void SetFile(const std::string& path) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file) s.file->flush();
  s.file.reset();
  // The registry refuses a second logger of the same name, so the old one must leave before
  // another registers. An empty path then ends file logging.
  spdlog::drop(kFileLoggerName);
  if (path.empty()) return;
  s.file = std::make_shared<spdlog::logger>(kFileLoggerName, std::make_shared<spdlog::sinks::basic_file_sink_mt>(path));
  s.file->set_pattern("%Y-%m-%d %H:%M:%S.%e %l %v");
  // Write has already filtered by level; spdlog's default level would drop Debug here.
  s.file->set_level(spdlog::level::trace);
  s.file->flush_on(spdlog::level::warn);
  spdlog::register_logger(s.file);
  StartFlusher(s);
}

void SetLevel(Level level) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.level = level;
}

void SetConsole(bool enabled) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.consoleEnabled = enabled;
}

void Flush() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.console->flush();
  if (s.file) s.file->flush();
}

int AddSink(Sink sink) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  int id = s.nextSinkId++;
  s.sinks.emplace(id, std::move(sink));
  return id;
}

// Taking the lock waits for a running Write, so the sink is not called after this returns. An
// unknown id changes nothing.
void RemoveSink(int id) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(id);
}

std::string WithoutQuery(std::string_view url) {
  // "a/b?x=1#y" gives "a/b"; with neither mark, npos keeps the whole text.
  auto cut = url.find_first_of("?#");
  return std::string(url.substr(0, cut));
}

}  // namespace engine::log
