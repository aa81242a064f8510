#pragma once
// The music catalog: the albums of the last fetch, lookups of albums and
// songs, the songs' missing files, and the play list of an album.

#include "api/Music.h"
#include "api/MusicRecords.h"
#include "platform/log.h"
#include "store/FileManager.h"
#include "store/StoreSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessera::Store {

class Musics {
 public:
  using Done = Request::Base::Done;
  using Albums = Data::Request::MusicGroupList;

  // Always asks the server; the list becomes null when that fails, but the
  // outcome is reported as success while the section list file exists.
  static void FetchData(Done done);
  static bool HasData();
  static const std::shared_ptr<Albums>& GetData() { return data; }

  // The first album whose id is `id` read as a decimal number ("07" finds 7).
  static std::shared_ptr<Data::Request::MusicGroup> GetDataById(const std::string& id);

  // Server paths of the files not yet in the cache, in list order.
  static std::vector<std::string> IsExistGroupFiles(const std::string& id);
  static std::vector<std::string> IsExistItemFiles(const std::string& musicId, const std::string& itemId);
  // Each path at most once.
  static std::vector<std::string> IsExistItemLyricFiles(const std::string& musicId, const std::string& itemId);

  // New song objects numbered by position, and a shuffled twin; the stored
  // album itself is the list's group. Null for an album not in the catalog.
  static std::shared_ptr<Data::Request::PlayerList> GetPlayerList(int id);

  // Forgets the list (tests).
  static void Reset() { data.reset(); }

 private:
  static std::shared_ptr<Data::Request::MusicItem> FindSong(const std::string& musicId, const std::string& itemId);
  static inline std::shared_ptr<Albums> data;
};

}  // namespace Tessera::Store
