#pragma once
// Small helpers for the desktop service tests: a private temporary directory,
// environment variables set for one test, and a log capture.

#include "platform/log.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace desktop_test {

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-desktop-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    _path = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Sets (or with nullopt unsets) an environment variable until the end of the scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value) : _name(name) {
    if (const char* old = std::getenv(name)) _old = old;
    Apply(value);
  }
  ~ScopedEnvironment() { Apply(_old); }

 private:
  void Apply(const std::optional<std::string>& value) {
    if (value)
      ::setenv(_name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(_name.c_str());
  }
  std::string _name;
  std::optional<std::string> _old;
};

struct LoggedLine {
  engine::log::Level level;
  std::string text;
};

class LogCapture {
 public:
  LogCapture() {
    _id = engine::log::AddSink([this](engine::log::Level level, std::string_view text) {
      std::lock_guard lock(_mutex);
      _lines.push_back({level, std::string(text)});
    });
  }
  ~LogCapture() { engine::log::RemoveSink(_id); }

  std::vector<LoggedLine> Lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
  }
  std::string All() const {
    std::string all;
    for (const auto& line : Lines()) all += line.text + "\n";
    return all;
  }
  size_t Count(engine::log::Level level) const {
    size_t count = 0;
    for (const auto& line : Lines()) count += line.level == level;
    return count;
  }

 private:
  int _id = 0;
  mutable std::mutex _mutex;
  std::vector<LoggedLine> _lines;
};

inline unsigned Mode(const std::filesystem::path& path) {
  return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777;
}

}  // namespace desktop_test
