#pragma once
// Helpers of the media tests: tones written as WAV files, real-time waits and
// a capture of the engine log.

#include "platform/log.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace media_test {

// A 16-bit mono WAV of a sine tone.
void WriteToneWav(const std::filesystem::path& file, double frequencyHz, double seconds,
                  int sampleRate = 44100);

// A fresh directory under the system's temporary directory, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return _path; }
  std::filesystem::path operator/(const std::string& name) const { return _path / name; }

 private:
  std::filesystem::path _path;
};

// Media plays in real time: runs poll() every few milliseconds until done()
// holds or the time is up; returns done().
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit,
             const std::function<void()>& poll = {});

// Records warning and error lines while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> Problems() const;

 private:
  int _sink;
  mutable std::mutex _mutex;
  std::vector<std::string> _problems;
};

}  // namespace media_test
