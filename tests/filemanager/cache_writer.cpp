// cache_writer CACHE RESOURCES STALLED FILE...: a process for the kill test.
// It starts the file manager on CACHE with the configuration in RESOURCES,
// then downloads the FILEs again and again and STALLED once, while a thread
// rewrites the token file without pause. On stdout it says "removed N" once
// the start has removed N leftovers, and "staging" once STALLED's body is
// being staged. It runs until it is killed.

#include "core/ConfigProvider.h"
#include "platform/curl/curl_client.h"
#include "platform/http.h"
#include "platform/resources.h"
#include "store/FileManager.h"
#include "tests/filemanager/cache_test_support.h"
#include "tests/support/harness.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Tessera::File::Manager;

// Whether this process has a staging file beside `file`.
bool IsStaging(const fs::path& file) {
  std::string prefix = "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
  std::error_code error;
  for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with(prefix)) return true;
  return false;
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const fs::path cache = argv[1];
  const std::string stalled = argv[3];
  const std::vector<std::string> files(argv + 4, argv + argc);

  tessera::testing::Harness harness;
  engine::Device::install(std::make_unique<Tessera::Test::TestDevice>(cache));
  engine::http::Client::install(engine::curl::CreateClient());
  harness.engine().SetHook(engine::Phase::Http, [] { engine::http::Client::the().Pump(); });
  engine::resources::SetRoot(argv[2]);
  Tessera::ConfigProvider::Load();

  bool started = false;
  Manager::Init([&] { started = true; });
  if (!harness.RunUntil([&] { return started; }, 200)) return 3;
  for (const auto& line : harness.log().Lines())
    if (auto at = line.find("書きかけのまま残ったファイルを削除しました : "); at != std::string::npos)
      Say("removed " + line.substr(at + std::string("書きかけのまま残ったファイルを削除しました : ").size()));

  std::thread tokens([path = Manager::DeviceIdentifierFilePath()] {
    for (unsigned n = 0;; ++n) Manager::ReplaceFileAtomically(path, fmt::format("\xEF\xBB\xBFtok-kill-{:08}", n));
  });
  tokens.detach();

  Manager::DownloadFiles({stalled}, {});
  const fs::path stalledLocal = *Manager::LocalPath(stalled);
  bool batchRunning = false, saidStaging = false;
  harness.AwaitBackground(
      [&] {
        if (!batchRunning) {
          batchRunning = true;
          Manager::DownloadFiles(files, [&] { batchRunning = false; });
        }
        if (!saidStaging && IsStaging(stalledLocal)) {
          saidStaging = true;
          Say("staging");
        }
        return false;
      },
      std::chrono::minutes(5));
  return 4;
}
