#pragma once
// Shared set-up of the localisation and dialog tests: a desktop device with a
// chosen language, the shipped translation table (or one written for a test),
// the real picture decoder, and the log with its levels.

#include "core/Localize.h"
#include "platform/desktop/device.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/sdl/sdl_image.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dialogs_test {

// Every line logged while it lives, with its level.
class LeveledLog {
 public:
  struct Line {
    engine::log::Level level;
    std::string text;
  };
  LeveledLog() {
    id_ = engine::log::AddSink([this](engine::log::Level level, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(text)});
    });
  }
  ~LeveledLog() { engine::log::RemoveSink(id_); }
  std::vector<Line> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::string> ErrorsContaining(std::string_view text) const {
    std::vector<std::string> found;
    for (auto& line : Lines())
      if (line.level == engine::log::Level::Error && line.text.find(text) != std::string::npos) found.push_back(line.text);
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  int id_ = 0;
};

// A resources root of its own, holding only the files a test writes.
class TemporaryResources {
 public:
  TemporaryResources() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-dialogs-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    previous_ = engine::resources::Root();
    engine::resources::SetRoot(path_);
  }
  ~TemporaryResources() {
    engine::resources::SetRoot(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

inline engine::DesktopDevice& InstallDevice(engine::SystemLanguage language) {
  auto& device = engine::Device::install(std::make_unique<engine::DesktopDevice>());
  device.OverrideLanguage(language);
  return device;
}

// Loads the shipped table afresh.
inline void LoadShippedTable() {
  Tessera::Localize::Datas.clear();
  Tessera::Localize::Init();
}

// A harness with a Japanese device, the shipped table and the picture decoder.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = &InstallDevice(engine::SystemLanguage::Japanese);
    LoadShippedTable();
    engine::sdl::InstallSdlImageDecoder();
  }
  void TearDown() override { engine::Device::uninstall(); }

  tessera::testing::Harness h;
  engine::DesktopDevice* device_ = nullptr;
};

}  // namespace dialogs_test
