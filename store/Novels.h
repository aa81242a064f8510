#pragma once
// The novels store: the chapters of the last fetch, episode lookups, and the
// episode files to download, old ones included. While the device is offline
// it does not ask the server and keeps the list it has.

#include "api/Novels.h"
#include "store/SectionStore.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tessera::Store {

class Novels
    : public SectionStore<Request::Novels, &ConfigProvider::Env::NovelsListFileName, WhenOffline::NeedOnline> {
 public:
  using Episode = Data::Request::NovelsEpisode;

  // One key: a chapter by its `id`.
  using SectionStore::GetDataById;
  // Two keys: the first chapter whose `number` is `chapterId`, then its first
  // episode whose `number` is `episodeId`; null when either is missing.
  static std::shared_ptr<const Episode> GetDataById(std::string_view chapterId, std::string_view episodeId);

  // Server paths of the episode's files to download, in record order: those
  // not in the cache, and those cached before the day the episode files were
  // last renewed on the server (see IsBeforeRenewal).
  static std::vector<std::string> IsExistFiles(std::string_view chapterId, std::string_view episodeId);

  // Whether a file written at `lastWrite` dates from before 2018-06-12 (local
  // calendar dates; the time of day does not count).
  static bool IsBeforeRenewal(std::filesystem::file_time_type lastWrite);

 private:
  // Whether a cached episode file has to be fetched again; logs both times.
  static bool NeedsRenewal(const Data::Request::NovelsFile& file, const std::filesystem::path& local);
};

}  // namespace Tessera::Store
