/*
 * Finds an episode by chapter and episode number and lists which of its files to download.
 * IsExistFiles maps each server path to its local one and picks the files absent from the cache.
 * For a file that is there, NeedsRenewal reads its write time and IsBeforeRenewal compares the
 * local date with the renewal day.
 */
#include "store/Novels.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <tuple>

namespace Tessera::Store {
namespace {

// The day the episode files on the server were renewed (2018-06-12 07:09:33);
// only its date counts.
constexpr int kRenewalYear = 2018;
constexpr int kRenewalMonth = 6;
constexpr int kRenewalDay = 12;

std::tm LocalTime(std::filesystem::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  // file_clock may tick finer than system_clock, and to_time_t takes only the latter's own
  // duration, hence the cast.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

std::shared_ptr<const Novels::Episode> Novels::GetDataById(std::string_view chapterId, std::string_view episodeId) {
  engine::log::Info("chapter_id : " + std::string(chapterId));
  engine::log::Info("episode_id : " + std::string(episodeId));
  const auto list = GetData();
  const auto chapterNumber = DecimalId(chapterId);
  const auto episodeNumber = DecimalId(episodeId);
  if (!list || !chapterNumber || !episodeNumber) return nullptr;
  auto chapter = std::find_if(list->begin(), list->end(), [&](const auto& c) { return c.number == *chapterNumber; });
  if (chapter == list->end()) return nullptr;
  const auto& episodes = chapter->episodes;
  auto episode = std::find_if(episodes.begin(), episodes.end(), [&](const auto& e) { return e.number == *episodeNumber; });
  return episode == episodes.end() ? nullptr : std::shared_ptr<const Episode>(list, &*episode);
}

std::vector<std::string> Novels::IsExistFiles(std::string_view chapterId, std::string_view episodeId) {
  std::vector<std::string> wanted;
  const auto episode = GetDataById(chapterId, episodeId);
  if (!episode) return wanted;
  for (const auto& file : episode->files) {
    // DownloadFiles never fetches a path without a local form and counts it as failed, so such a
    // path is not listed.
    const auto local = File::Manager::LocalPath(file.filepath);
    if (!local) {
      engine::log::Warning("not a cache path, left out: {}", file.filepath);
      continue;
    }
    std::error_code error;
    // With an error code, exists returns false instead of throwing, so a failed check also lists
    // the file; NeedsRenewal runs only for a file that was found.
    if (!std::filesystem::exists(*local, error) || NeedsRenewal(file, *local)) wanted.push_back(file.filepath);
  }
  return wanted;
}

bool Novels::NeedsRenewal(const Data::Request::NovelsFile& file, const std::filesystem::path& local) {
  std::error_code error;
  const auto lastWrite = std::filesystem::last_write_time(local, error);
  if (error) return true;  // present but unreadable: fetch it again
  engine::log::Info("サーバーのファイル更新日時 : " + file.updated_at);
  engine::log::Info(fmt::format("ローカルのファイル更新日時 : {:%Y-%m-%d %H:%M:%S}", LocalTime(lastWrite)));
  // The fixed renewal day alone decides here; `updated_at` is logged but not compared.
  if (!IsBeforeRenewal(lastWrite)) return false;
  engine::log::Info("サーバー上のファイルをダウンロードし直します。 : " + local.string());
  return true;
}

bool Novels::IsBeforeRenewal(std::filesystem::file_time_type lastWrite) {
  const std::tm local = LocalTime(lastWrite);
  // tm_year counts from 1900 and tm_mon from 0. Tuples compare the year first, then month and day:
  // 2017-12-31 and 2018-06-11 are before, 2018-06-12 at any hour is not.
  return std::tuple(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) <
         std::tuple(kRenewalYear, kRenewalMonth, kRenewalDay);
}

}  // namespace Tessera::Store
