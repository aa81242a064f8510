#pragma once
// The log on stdout instead of stderr (headless runs), while it lives.

#include "platform/log.h"

#include <cstdio>

namespace tessera::app {

class StdoutLog {
 public:
  StdoutLog() {
    engine::log::SetConsole(false);
    sink_ = engine::log::AddSink([](engine::log::Level level, std::string_view line) {
      static constexpr const char* names[] = {"debug", "info", "warning", "error"};
      std::printf("[%s] %.*s\n", names[int(level)], int(line.size()), line.data());
      std::fflush(stdout);
    });
  }
  ~StdoutLog() {
    engine::log::RemoveSink(sink_);
    engine::log::SetConsole(true);
  }
  StdoutLog(const StdoutLog&) = delete;
  StdoutLog& operator=(const StdoutLog&) = delete;

 private:
  int sink_;
};

}  // namespace tessera::app
