#pragma once
// The exception barrier: every callback the frame loop runs goes through it.
// An exception is logged with its message and where it happened; the operation
// is abandoned and the frame goes on.

#include <string_view>
#include <utility>

namespace engine {

void ReportException(std::string_view where, const char* what);

template <typename F>
void RunGuarded(std::string_view where, F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    ReportException(where, e.what());
  } catch (...) {
    ReportException(where, "unknown exception");
  }
}

}  // namespace engine
