#pragma once
// What every store shares: ids read as decimal numbers, the section list file
// whose presence turns a failed fetch into a reported success, keeping the
// answer of the last fetch, and the files of a record still missing in the cache.

#include "api/RequestBase.h"
#include "core/ConfigProvider.h"
#include "platform/log.h"
#include "store/FileManager.h"

#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessera::Store {

// "07" gives 7; text that is not a whole decimal number gives nothing.
inline std::optional<int> DecimalId(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// A section list file: a regular file of that name in the cache root. An
// empty name means there is none (never the cache root itself).
inline bool SectionListFileExists(const std::string& name) {
  std::error_code error;
  return !name.empty() && std::filesystem::is_regular_file(File::Manager::CacheDirectoryPath() + name, error);
}

// The completion of a list fetch: stores the answer (null on failure) in
// `slot`, reports a failure as success while the section list file exists,
// and calls `done` exactly once.
template <typename Slot, typename List>
auto KeepLastFetch(Slot& slot, std::string ConfigProvider::Env::*listFileName, Request::Base::Done done) {
  return [&slot, listFileName, done = std::move(done)](bool result, Request::Base::Reason reason,
                                                        Request::Base::ErrorInfo info, std::shared_ptr<List> list) {
    slot = std::move(list);
    if (!result && SectionListFileExists(ConfigProvider::env().*listFileName)) {
      engine::log::Info("データ取得に失敗したが、ローカルデータがある場合");
      result = true;
    } else {
      engine::log::Info("データ取得処理終了");
    }
    if (done) done(result, reason, std::move(info));
  };
}

// Missing files among `files`: the whole server path of each record whose
// file is not in the cache. A path that would leave the cache is left out.
template <typename FileRecords>
std::vector<std::string> MissingFiles(const FileRecords& files) {
  std::vector<std::string> missing;
  for (const auto& file : files) {
    const auto local = File::Manager::LocalPath(file.filepath);
    std::error_code error;
    if (!local)
      engine::log::Warning("not a cache path, left out: {}", file.filepath);
    else if (!std::filesystem::exists(*local, error))
      missing.push_back(file.filepath);
  }
  return missing;
}

}  // namespace Tessera::Store
