#pragma once
// The user's playlists, kept on the device as one JSON text under the
// preference "UserPlaylist" and resolved against the music catalog when read.
//
// Stored form: an array of {"Id", "Title", "Picture", "Desc", "Items": [{"Id",
// "GroupId"}]} objects, members in that order. Nothing stored is lost by a
// save: elements this version cannot read stay where they were, the songs of
// a playlist that the catalog lacks are kept after the ones shown, and a text
// that is no array is first set aside under "UserPlaylist.Backup".
// Main thread only.

#include "api/MusicRecords.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tessera {

class PlaylistManager {
 public:
  using Playlist = Data::Request::Playlist;

  static constexpr std::string_view Key = "UserPlaylist";
  static constexpr std::string_view BackupKey = "UserPlaylist.Backup";
  // The title stored for a playlist saved with an empty one.
  static constexpr std::string_view DefaultTitle = "新規プレイリスト";

  // The readable stored playlists in stored order, each with the songs the
  // catalog holds (copies of the catalog's songs). No stored value, no
  // preferences or a text that is no JSON array: none.
  static std::vector<Playlist> Load();
  // Writes `playlists` as the whole list (see above for what is kept).
  // False when the preferences refused the write; the stored text is then
  // what it was.
  static bool Save(const std::vector<Playlist>& playlists);

  // "yyyyMMddHHmmssfff" of the local time, zero-padded; "-2", "-3" … appended
  // while a stored playlist holds the id already.
  static std::string CreateNewId();
  static std::string CreateNewId(std::chrono::system_clock::time_point now);

  // The catalog's albums (null before a successful fetch).
  static std::shared_ptr<Data::Request::MusicGroupList> GetListJson();
  // The catalog album with this id (first match), or null.
  static std::shared_ptr<Data::Request::MusicGroup> GetGroup(int id);
  // The album's song with this id (first match), or null (also for no album).
  static std::shared_ptr<Data::Request::MusicItem> GetItem(int id, const std::shared_ptr<Data::Request::MusicGroup>& group);
};

}  // namespace Tessera
