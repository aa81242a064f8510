/*
 * Keeps the last fetched album list and answers lookups from it. FindSong goes through
 * GetDataById, and the file checks start from one of these two and hand the record's files to
 * MissingFiles. GetPlayerList builds a numbered, shuffled copy of an album without changing the
 * stored songs. While `data` is null, lookups give null and file checks give empty lists.
 */
#include "store/Musics.h"

#include "core/ConfigProvider.h"
#include "core/Util/SceneNode.h"
#include "platform/log.h"
#include "store/FileManager.h"

#include <algorithm>
#include <filesystem>

namespace Tessera::Store {
namespace {

using Data::Request::MusicGroup;
using Data::Request::MusicItem;

// Builds a separate song object so that `order` and `total` can be set without touching the
// catalog's song. `files` and `lyrics` are pointers, so the copy shares those lists with the
// original.
std::shared_ptr<MusicItem> SongAt(const MusicItem& song, int order, int total) {
  auto copy = std::make_shared<MusicItem>();
  copy->id = song.id;
  copy->title = song.title;
  copy->music_id = song.music_id;
  copy->order = order;
  copy->total = total;
  copy->shareUrl = song.shareUrl;
  copy->files = song.files;
  copy->lyrics = song.lyrics;
  return copy;
}

}  // namespace

void Musics::FetchData(Done done) {
  engine::log::Info("_fetchData開始");
  engine::log::Info("オンライン処理");
  Request::Music().Fetch(KeepLastFetch<decltype(data), Albums>(data, &ConfigProvider::Env::MusicsListFileName,
                                                               std::move(done)));
}

// Looks at the list file on disk, not at `data`, so it can be true while lookups still find
// nothing.
bool Musics::HasData() { return SectionListFileExists(ConfigProvider::env().MusicsListFileName); }

std::shared_ptr<MusicGroup> Musics::GetDataById(const std::string& id) {
  const auto wanted = DecimalId(id);
  if (!data || !wanted) return nullptr;
  auto found = std::find_if(data->begin(), data->end(), [&](const auto& album) { return album && album->id == *wanted; });
  return found == data->end() ? nullptr : *found;
}

std::shared_ptr<MusicItem> Musics::FindSong(const std::string& musicId, const std::string& itemId) {
  const auto album = GetDataById(musicId);
  if (!album) return nullptr;
  const auto& songs = *album->items;
  // The album id was read as a number, but the song id is compared as text: "07" finds album 7 but
  // not song 7.
  auto found = std::find_if(songs.begin(), songs.end(),
                            [&](const auto& song) { return song && std::to_string(song->id) == itemId; });
  return found == songs.end() ? nullptr : *found;
}

std::vector<std::string> Musics::IsExistGroupFiles(const std::string& id) {
  const auto album = GetDataById(id);
  return album ? MissingFiles(*album->files) : std::vector<std::string>{};
}

std::vector<std::string> Musics::IsExistItemFiles(const std::string& musicId, const std::string& itemId) {
  const auto song = FindSong(musicId, itemId);
  return song ? MissingFiles(*song->files) : std::vector<std::string>{};
}

std::vector<std::string> Musics::IsExistItemLyricFiles(const std::string& musicId, const std::string& itemId) {
  std::vector<std::string> missing;
  const auto song = FindSong(musicId, itemId);
  if (!song) return missing;
  for (const auto& lyric : *song->lyrics) {
    engine::log::Info("check exist : " + lyric.filepath);
    // Only missing paths are remembered, so a repeated path that is in the cache is checked again.
    if (std::find(missing.begin(), missing.end(), lyric.filepath) != missing.end()) continue;
    for (auto& path : MissingFiles(std::vector{lyric})) missing.push_back(std::move(path));
  }
  return missing;
}

std::shared_ptr<Data::Request::PlayerList> Musics::GetPlayerList(int id) {
  const auto album = GetDataById(std::to_string(id));
  if (!album) return nullptr;
  const auto& songs = *album->items;
  const int total = static_cast<int>(songs.size());
  std::vector<std::shared_ptr<MusicItem>> working;
  for (int k = 0; k < total; ++k) working.push_back(SongAt(*songs[k], k, total));
  Util::SceneNode::Shuffle(working);

  auto shuffled = std::make_shared<MusicGroup>();
  shuffled->id = album->id;
  shuffled->title = album->title;
  shuffled->artist = album->artist;
  shuffled->type = album->type;
  shuffled->files = album->files;
  shuffled->songs = total;
  // Copies once more to renumber by shuffled position: A, B, C shuffled to C, A, B become C 0, A
  // 1, B 2, each with total 3.
  for (int j = 0; j < total; ++j) shuffled->items->push_back(SongAt(*working[j], j, total));
  return std::make_shared<Data::Request::PlayerList>(album, shuffled);
}

}  // namespace Tessera::Store
