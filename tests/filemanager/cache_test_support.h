#pragma once
// A fresh process state for tests of the file manager and the requests: the
// engine with the HTTP client pumped in its Http phase, a temporary cache
// directory as the device's temporary-cache directory, a configuration whose
// addresses point at a test server, and the file manager initialised on it.

#include "platform/device.h"
#include "platform/device_info.h"
#include "platform/online.h"
#include "platform/push.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Tessera::Test {

class TestDevice final : public engine::Device {
 public:
  explicit TestDevice(std::filesystem::path cache) : cache_(std::move(cache)) {}
  std::filesystem::path TemporaryCacheDirectory() const override { return cache_; }
  engine::SystemLanguage Language() const override { return language; }
  engine::RuntimePlatform Platform() const override { return platform; }
  bool IsDevelopmentBuild() const override { return development; }

  engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxDesktop;
  engine::SystemLanguage language = engine::SystemLanguage::Japanese;
  bool development = true;

 private:
  std::filesystem::path cache_;
};

// The native plug-in's stand-in: a fixed directory, and how often it was asked.
class TestDeviceInfo final : public engine::DeviceInfo {
 public:
  explicit TestDeviceInfo(std::string directory) : directory_(std::move(directory)) {}
  std::string GetCacheDir(engine::Activity*) override {
    ++calls;
    return directory_;
  }
  int calls = 0;

 private:
  std::string directory_;
};

class TestOnline final : public engine::OnlineMonitor {
 public:
  bool IsOnline() const override { return online; }
  void Watch(std::string_view) override {}
  void Force(std::optional<bool> verdict) override { online = verdict.value_or(true); }
  bool online = true;
};

class TestPush final : public engine::Push {
 public:
  bool Ready() const override { return true; }
  std::optional<std::string> DeviceToken() const override { return token; }
  std::optional<std::string> token;
};

struct ServerAddresses {
  std::string apiUrl;      // "http://127.0.0.1:PORT/api/"
  std::string apiVer = "v1";
  std::string monitorUrl;  // "http://127.0.0.1:PORT/status"
  int appId = 1;
  int requestTimeoutSeconds = 5;
};

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes and loads a configuration pointing at these addresses.
  void Configure(const ServerAddresses& addresses);
  // Runs File::Manager::Init on the virtual clock until it completes.
  void InitFileManager();
  // Runs frames (real waits between them) until `condition` holds.
  bool Await(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(15));

  void WriteFile(const std::filesystem::path& path, std::string_view content) const;
  std::string ReadFile(const std::filesystem::path& path) const;
  std::filesystem::path TokenFile() const;
  // Writes the token file as registration does: byte-order mark, then the token.
  void WriteTokenFile(std::string_view token) const;

  tessera::testing::Harness harness_;
  std::filesystem::path dir_;    // removed after the test
  std::filesystem::path cache_;  // dir_/cache: the temporary-cache directory
  TestDevice* device_ = nullptr;
  TestOnline* online_ = nullptr;
  TestPush* push_ = nullptr;
};

}  // namespace Tessera::Test
