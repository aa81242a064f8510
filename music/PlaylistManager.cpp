/*
 * Turns the playlist text in the preferences into playlists and back. Loading parses the text and
 * looks each item's two ids up in the music catalog, so a playlist carries copies of catalog songs
 * while the store holds ids. Saving reads the store again and merges the given playlists into it,
 * because loading does not hand out unreadable elements or unknown songs. New ids are checked
 * against the same stored text.
 */
#include "music/PlaylistManager.h"

#include "music/Playback.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "store/Musics.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <set>
#include <utility>

namespace Tessera {
namespace {

using Data::Request::MusicGroup;
using Data::Request::MusicItem;
// Member order matters in the stored text, so objects keep insertion order.
using Json = nlohmann::ordered_json;

// What the preference holds now: its text, and the array it parses to.
struct Stored {
  std::optional<std::string> text;  // absent: no value
  std::optional<Json> array;        // absent: the text is no JSON array
};

// Three outcomes matter to Save. Without preferences both members are absent, with no stored value
// the array is empty, and with a bad text the text is set and the array is absent.
Stored ReadStored() {
  Stored stored;
  if (!engine::Preferences::installed()) return stored;
  stored.text = engine::Preferences::the().GetString(PlaylistManager::Key);
  if (!stored.text) {
    stored.array = Json::array();
    return stored;
  }
  try {
    Json document = Json::parse(*stored.text);
    if (document.is_array()) stored.array = std::move(document);
  } catch (const Json::exception&) {
  }
  if (!stored.array) engine::log::Warning("UserPlaylist: the stored text is no JSON array; no playlists are shown");
  return stored;
}

std::string TextMember(const Json& element, const char* key) {
  auto found = element.find(key);
  return found != element.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<int> IntMember(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  // The JSON library keeps parsed non-negative integers as unsigned, so they are read as such and
  // range-checked before narrowing. 4294967297 gives no value here, where a plain cast to int
  // could turn it into 1 and name another song.
  if (found->is_number_unsigned()) {
    auto value = found->get<std::uint64_t>();
    return std::in_range<int>(value) ? std::optional<int>(int(value)) : std::nullopt;
  }
  auto value = found->get<std::int64_t>();
  return std::in_range<int>(value) ? std::optional<int>(int(value)) : std::nullopt;
}

// An element this version can read: an object with an "Items" array.
const Json* ItemsOf(const Json& element) {
  if (!element.is_object()) return nullptr;
  auto items = element.find("Items");
  return items != element.end() && items->is_array() ? &*items : nullptr;
}

// The catalog's song a stored item names, or null (also for an item that is
// no object with integer "Id" and "GroupId").
std::shared_ptr<MusicItem> CatalogSong(const Json& item) {
  if (!item.is_object()) return nullptr;
  auto id = IntMember(item, "Id");
  auto groupId = IntMember(item, "GroupId");
  if (!id || !groupId) return nullptr;
  return PlaylistManager::GetItem(*id, PlaylistManager::GetGroup(*groupId));
}

// Sets files and lyrics on top of what CopySongInfo returns; the player takes the audio path from
// a song's files.
std::shared_ptr<MusicItem> CopyOf(const MusicItem& song) {
  auto copy = Musics::CopySongInfo(song);
  copy->files = song.files;
  copy->lyrics = song.lyrics;
  return copy;
}

// Writes the known songs first and the kept items after them: stored items 1, x, 2 with x unknown
// to the catalog come back as 1, 2, x. A song's music_id becomes "GroupId", which CatalogSong
// later matches against album ids.
Json ToStored(const PlaylistManager::Playlist& playlist, const Json* keptItems) {
  Json items = Json::array();
  for (const auto& song : playlist.Items())
    if (song) items.push_back(Json{{"Id", song->id}, {"GroupId", song->music_id}});
  if (keptItems)
    for (const auto& item : *keptItems) items.push_back(item);
  const std::string& title = playlist.Title();
  return Json{{"Id", playlist.Id()},
              {"Title", title.empty() ? std::string(PlaylistManager::DefaultTitle) : title},
              {"Picture", playlist.Picture()},
              {"Desc", playlist.Desc()},
              {"Items", std::move(items)}};
}

// The stored items of `element` that name no song of the catalog.
Json UnresolvedItems(const Json& element) {
  Json kept = Json::array();
  // The element must have passed ItemsOf, since its result is dereferenced unchecked. While there
  // is no catalog, no item resolves, so all of them are kept.
  for (const auto& item : *ItemsOf(element))
    if (!CatalogSong(item)) kept.push_back(item);
  return kept;
}

std::string LocalStamp(std::chrono::system_clock::time_point now) {
  // Rounding down, not toward zero, keeps the remainder within 0 to 999 ms, which fits the three
  // digits: 3 ms is written as 003.
  const auto whole = std::chrono::floor<std::chrono::seconds>(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now - whole).count();
  std::time_t seconds = std::chrono::system_clock::to_time_t(whole);
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}{:03}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec, millis);
}

}  // namespace

std::vector<PlaylistManager::Playlist> PlaylistManager::Load() {
  std::vector<Playlist> playlists;
  const Stored stored = ReadStored();
  if (!stored.array) return playlists;
  for (const auto& element : *stored.array) {
    const Json* items = ItemsOf(element);
    if (!items) {
      engine::log::Warning("UserPlaylist: an element that cannot be read is kept as stored");
      continue;
    }
    Playlist::ItemList songs;
    // An item without a catalog song is left out here without a warning; Save finds it again in
    // the stored text.
    for (const auto& item : *items)
      if (auto song = CatalogSong(item)) songs.push_back(CopyOf(*song));
    playlists.emplace_back(TextMember(element, "Id"), TextMember(element, "Title"), TextMember(element, "Desc"),
                           TextMember(element, "Picture"), std::move(songs));
  }
  return playlists;
}

// The list must be complete: a readable stored playlist whose id is missing from it is deleted,
// together with its unknown songs.
bool PlaylistManager::Save(const std::vector<Playlist>& playlists) {
  if (!engine::Preferences::installed()) return false;
  auto& preferences = engine::Preferences::the();
  const Stored stored = ReadStored();
  if (!stored.array) {
    engine::log::Warning("UserPlaylist: the stored text is set aside under {}", BackupKey);
    // The text is present here, because with preferences installed the array is absent only after
    // a text failed to parse. A refused backup ends the save before the main key is touched.
    if (!preferences.SetString(BackupKey, *stored.text)) return false;
  }

  // Stored elements in place: unreadable ones as they are, readable ones
  // replaced by the playlist of the same id (or dropped with it); playlists
  // the store did not hold follow at the end.
  std::vector<bool> written(playlists.size(), false);
  // Each playlist is handed out once. If two stored elements share an id, the first takes the
  // first playlist with that id and the second takes the next one, or is dropped when there is
  // none.
  auto takePlaylist = [&](const std::string& id) -> const Playlist* {
    for (size_t i = 0; i < playlists.size(); ++i)
      if (!written[i] && playlists[i].Id() == id) {
        written[i] = true;
        return &playlists[i];
      }
    return nullptr;
  };
  std::vector<std::string> elements;
  for (const auto& element : stored.array.value_or(Json::array())) {
    if (!ItemsOf(element)) {
      elements.push_back(element.dump());
      continue;
    }
    if (const Playlist* playlist = takePlaylist(TextMember(element, "Id"))) {
      const Json kept = UnresolvedItems(element);
      elements.push_back(ToStored(*playlist, &kept).dump());
    }
  }
  for (size_t i = 0; i < playlists.size(); ++i)
    if (!written[i]) elements.push_back(ToStored(playlists[i], nullptr).dump());

  const std::string text = fmt::format("[{}]", fmt::join(elements, ","));
  if (!preferences.SetString(Key, text)) {
    engine::log::Error("UserPlaylist: the playlists could not be stored");
    return false;
  }
  return true;
}

std::string PlaylistManager::CreateNewId() { return CreateNewId(std::chrono::system_clock::now()); }

std::string PlaylistManager::CreateNewId(std::chrono::system_clock::time_point now) {
  // Ids of stored objects without a readable "Items" array count too, as Save keeps those
  // elements. If the stamp and the stamp with "-2" are both taken, the loop ends at "-3".
  std::set<std::string> taken;
  const Stored stored = ReadStored();
  for (const auto& element : stored.array.value_or(Json::array()))
    if (element.is_object()) taken.insert(TextMember(element, "Id"));
  const std::string stamp = LocalStamp(now);
  std::string id = stamp;
  for (int suffix = 2; taken.count(id); ++suffix) id = fmt::format("{}-{}", stamp, suffix);
  return id;
}

std::shared_ptr<Data::Request::MusicGroupList> PlaylistManager::GetListJson() { return Store::Musics::GetData(); }

std::shared_ptr<MusicGroup> PlaylistManager::GetGroup(int id) {
  const auto& albums = Store::Musics::GetData();
  if (!albums) return nullptr;
  auto found = std::find_if(albums->begin(), albums->end(), [id](const auto& album) { return album && album->id == id; });
  return found == albums->end() ? nullptr : *found;
}

// Accepting a null album lets CatalogSong pass the result of GetGroup straight in.
std::shared_ptr<MusicItem> PlaylistManager::GetItem(int id, const std::shared_ptr<MusicGroup>& group) {
  if (!group) return nullptr;
  const auto& songs = *group->items;
  auto found = std::find_if(songs.begin(), songs.end(), [id](const auto& song) { return song && song->id == id; });
  return found == songs.end() ? nullptr : *found;
}

}  // namespace Tessera
