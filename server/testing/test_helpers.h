#pragma once
// Small helpers the server's tests share: a temporary directory and a way to
// make requests reach the server at the same moment.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <latch>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Tessera::Testing {

// A fresh directory under the system's temporary one, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-test-XXXXXX").string();
    _path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Runs job(0) .. job(count - 1) on threads of their own, released together.
// Should a thread not start, the ones waiting are released all the same.
inline void RunAtOnce(int count, const std::function<void(int)>& job) {
  std::latch start(count);
  std::vector<std::jthread> threads;
  int started = 0;
  try {
    for (; started < count; ++started) {
      threads.emplace_back([&start, &job, started] {
        start.arrive_and_wait();
        job(started);
      });
    }
  } catch (...) {
    start.count_down(count - started);
    throw;
  }
}

}  // namespace Tessera::Testing
