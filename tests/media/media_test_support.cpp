/*
 * Supplies the media tests with input files and with ways to observe work that finishes later.
 * Tones are written byte by byte into directories that vanish with their owner. The wait polls on
 * the caller's thread, while log lines may arrive from other threads and are therefore kept under
 * a mutex.
 */
#include "media_test_support.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>

namespace media_test {
namespace {

void PutLittleEndian(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

void WriteToneWav(const std::filesystem::path& file, double frequencyHz, double seconds, int sampleRate) {
  const auto frames = static_cast<std::uint32_t>(seconds * sampleRate);
  const std::uint32_t dataBytes = frames * 2;
  std::ofstream out(file, std::ios::binary);
  out.write("RIFF", 4);
  // Counts what follows this field: 36 header bytes plus the samples. One second at 44100 Hz gives
  // 88200 data bytes and 88236 here.
  PutLittleEndian(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  PutLittleEndian(out, 16, 4);              // format chunk size
  PutLittleEndian(out, 1, 2);               // PCM
  PutLittleEndian(out, 1, 2);               // mono
  PutLittleEndian(out, sampleRate, 4);
  PutLittleEndian(out, sampleRate * 2, 4);  // bytes per second
  PutLittleEndian(out, 2, 2);               // bytes per frame
  PutLittleEndian(out, 16, 2);              // bits per sample
  out.write("data", 4);
  PutLittleEndian(out, dataBytes, 4);
  for (std::uint32_t n = 0; n < frames; ++n) {
    const double value = 0.5 * std::sin(2 * std::numbers::pi * frequencyHz * n / sampleRate);
    // Going through the signed type keeps the two's complement pattern: -1 is stored as ff ff.
    PutLittleEndian(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767)), 2);
  }
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

TempDir::TempDir() {
  std::random_device random;
  _path = std::filesystem::temp_directory_path() / ("tessera-media-" + std::to_string(random()));
  std::filesystem::create_directories(_path);
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit,
             const std::function<void()>& poll) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll) poll();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look, since done() may have become true during the final sleep; a limit of zero still
  // gets one check.
  if (poll) poll();
  return done();
}

LogCapture::LogCapture() {
  // The sink holds this object's address, so the destructor has to remove it.
  _sink = engine::log::AddSink([this](engine::log::Level level, std::string_view line) {
    if (level < engine::log::Level::Warning) return;
    std::lock_guard lock(_mutex);
    _problems.emplace_back(line);
  });
}

LogCapture::~LogCapture() { engine::log::RemoveSink(_sink); }

std::vector<std::string> LogCapture::Problems() const {
  std::lock_guard lock(_mutex);
  return _problems;
}

}  // namespace media_test
