#pragma once
// The engine log: one log with levels, written to stderr and optionally to a
// file; tests add a capturing sink. Secrets (tokens, keys) must never be passed
// to it: callers log a redacted form (for addresses: WithoutQuery).

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace engine::log {

enum class Level { Debug, Info, Warning, Error };

void Write(Level level, std::string_view message);

template <typename... Args>
void Debug(fmt::format_string<Args...> f, Args&&... args) {
  Write(Level::Debug, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void Info(fmt::format_string<Args...> f, Args&&... args) {
  Write(Level::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void Warning(fmt::format_string<Args...> f, Args&&... args) {
  Write(Level::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void Error(fmt::format_string<Args...> f, Args&&... args) {
  Write(Level::Error, fmt::format(f, std::forward<Args>(args)...));
}

// Plain-text forms, for messages that are not format strings.
inline void Info(std::string_view message) { Write(Level::Info, message); }
inline void Warning(std::string_view message) { Write(Level::Warning, message); }
inline void Error(std::string_view message) { Write(Level::Error, message); }

// Also write every line to this file (appended). An empty path stops it.
// The file is flushed at every warning and error, and at least once a second.
void SetFile(const std::string& path);
// Lines below this level are dropped (default: Debug in debug builds, Info otherwise).
void SetLevel(Level level);
// Stderr output can be switched off (tests capture instead); on by default.
void SetConsole(bool enabled);
void Flush();

using Sink = std::function<void(Level, std::string_view)>;
// Adds a sink that sees every line; returns an id for RemoveSink. Thread-safe.
int AddSink(Sink sink);
void RemoveSink(int id);

// An address with its query string removed, for log lines about requests whose
// query may carry a credential.
std::string WithoutQuery(std::string_view url);

}  // namespace engine::log
