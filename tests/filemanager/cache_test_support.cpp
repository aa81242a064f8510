/*
 * Builds and takes down the process-wide state for the cache tests: a directory tree of their own,
 * test services installed in the engine, an HTTP client and a reset file manager. A test that
 * needs server addresses calls Configure, which writes a YAML file and loads it, and then
 * InitFileManager, which runs the harness until the start has completed. The file helpers handle
 * raw bytes, so a byte-order mark shows up in what they read.
 */
#include "tests/filemanager/cache_test_support.h"

#include "core/ConfigProvider.h"
#include "platform/curl/curl_client.h"
#include "platform/http.h"
#include "platform/resources.h"
#include "store/FileManager.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace Tessera::Test {
namespace fs = std::filesystem;

void CacheTest::SetUp() {
  // Process id and test name keep test processes running side by side out of each other's
  // directory.
  dir_ = fs::temp_directory_path() / fmt::format("tessera-cache-{}-{}", ::getpid(),
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir_);
  cache_ = dir_ / "cache";
  fs::create_directories(cache_);
  fs::create_directories(dir_ / "resources");
  device_ = &engine::Device::install(std::make_unique<TestDevice>(cache_));
  online_ = &engine::OnlineMonitor::install(std::make_unique<TestOnline>());
  push_ = &engine::Push::install(std::make_unique<TestPush>());
  engine::http::Client::install(engine::curl::CreateClient());
  harness_.engine().SetHook(engine::Phase::Http, [] { engine::http::Client::the().Pump(); });
  File::Manager::ResetForTests();
}

void CacheTest::TearDown() {
  engine::http::Client::uninstall();
  File::Manager::ResetForTests();
  // Configure may have pointed the resource root into dir_, which is deleted below.
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
  std::error_code ignored;
  // A test may have left dir_ without write permission, which would stop the removal.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(dir_, ignored);
}

void CacheTest::Configure(const ServerAddresses& a) {
  // Doubled braces are fmt's escape for single ones. One address fills release, staging and debug,
  // so the build type does not change the server that is used.
  std::string yaml = fmt::format(R"(app: {{Name: Tessera, ApiName: tessera, Id: {}}}
env:
  RequestTimeout: {}
  ApiVer: {}
  IsStaging: false
  DeviceIdentifierFileName: device_identifier.txt
  MusicsListFileName: musics_list.json
  MoviesListFileName: movies_list.json
  urls:
    api: {{release: "{}", staging: "{}", debug: "{}"}}
    monitor: {{release: "{}", staging: "{}", debug: "{}"}}
)",
                                 a.appId, a.requestTimeoutSeconds, a.apiVer, a.apiUrl, a.apiUrl, a.apiUrl,
                                 a.monitorUrl, a.monitorUrl, a.monitorUrl);
  WriteFile(dir_ / "resources" / "config.yml", yaml);
  engine::resources::SetRoot(dir_ / "resources");
  ConfigProvider::Load();
  ASSERT_TRUE(ConfigProvider::IsLoaded());
}

void CacheTest::InitFileManager() {
  bool complete = false;
  File::Manager::Init([&] { complete = true; });
  ASSERT_TRUE(harness_.RunUntil([&] { return complete; }, 200));
}

bool CacheTest::Await(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  return harness_.AwaitBackground(condition, limit);
}

void CacheTest::WriteFile(const fs::path& path, std::string_view content) const {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string CacheTest::ReadFile(const fs::path& path) const {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

fs::path CacheTest::TokenFile() const { return cache_ / "device_identifier.txt"; }

void CacheTest::WriteTokenFile(std::string_view token) const { WriteFile(TokenFile(), "\xEF\xBB\xBF" + std::string(token)); }

}  // namespace Tessera::Test
