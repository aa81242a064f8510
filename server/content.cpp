/*
 * Answers queries on items and files, leaving out what is not yet due at the caller's now. Section
 * lists are kept as finished JSON text in a map guarded by a mutex, while items and files are
 * looked up afresh on each call. A file is found through a join with its owning item, so it
 * becomes reachable when the item does.
 */
#include "server/content.h"

#include "server/database.h"
#include "server/object_store.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Tessera::Server {

Content::Content(Database& database, std::filesystem::path objectsRoot)
    : _database(database), _objectsRoot(std::move(objectsRoot)) {}

// The mutex is held for the map only, not while waiting for the database, so two callers may build
// the same list at once and the later one replaces the other.
std::string Content::ListJson(std::string_view section, std::int64_t now) {
  {
    std::lock_guard lock(_listMutex);
    auto it = _lists.find(section);
    // A list built at a later now may hold items not yet due at this one, so builtAt must not lie
    // ahead.
    if (it != _lists.end() && it->second.builtAt <= now && now < it->second.validUntil) return it->second.json;
  }
  auto db = _database.Acquire();
  BuiltList list{"[", now, now + kListLifetime};
  for (const auto& row : db.Run("SELECT record FROM items WHERE section = $1 AND publish_epoch <= $2 ORDER BY position",
                                std::string(section), now)
                             .rows) {
    if (list.json.size() > 1) list.json += ',';
    list.json += row.Text(0);
  }
  list.json += ']';
  SqlResult next =
      db.Run("SELECT MIN(publish_epoch) FROM items WHERE section = $1 AND publish_epoch > $2", std::string(section), now);
  // MIN gives one row even when nothing matches, with a null in it. Otherwise the list ends when
  // the next item is due: with a lifetime of 60, now 100 and an item due at 130, it would serve
  // until 130.
  if (!next.First().IsNull(0)) list.validUntil = std::min(list.validUntil, next.First().Int(0));
  std::lock_guard lock(_listMutex);
  // The text is copied out before the lock is released.
  return (_lists[std::string(section)] = std::move(list)).json;
}

std::optional<nlohmann::ordered_json> Content::PublishedItem(std::string_view section, std::string_view id,
                                                             std::int64_t now) {
  SqlResult found = _database.Acquire().Run(
      "SELECT record FROM items WHERE section = $1 AND id = $2 AND publish_epoch <= $3", std::string(section),
      std::string(id), now);
  if (found.Empty()) return std::nullopt;
  return nlohmann::ordered_json::parse(found.First().Text(0));
}

namespace {

// File reads these columns by index, so their order is fixed. The join needs section and id
// together, as two sections may use the same id.
constexpr const char* kFileColumns =
    "SELECT f.id, f.filepath, f.sha256, f.size FROM files f "
    "JOIN items i ON i.section = f.section AND i.id = f.owner_id ";

}  // namespace

StoredFile Content::File(const SqlRow& row) const {
  std::string path = row.Text(1);
  return StoredFile{row.Int(0), path, ObjectPath(_objectsRoot, row.Text(2)), row.Int(3), ContentTypeFor(path)};
}

std::optional<StoredFile> Content::PublishedFile(std::string_view filepath, std::int64_t now) {
  if (!IsPlainServerPath(filepath)) return std::nullopt;
  static const std::string kSql = std::string(kFileColumns) + "WHERE f.filepath = $1 AND i.publish_epoch <= $2";
  SqlResult found = _database.Acquire().Run(kSql, std::string(filepath), now);
  if (found.Empty()) return std::nullopt;
  return File(found.First());
}

std::vector<StoredFile> Content::MovieFiles(std::string_view movieId, std::string_view role, std::int64_t now) {
  static const std::string kSql = std::string(kFileColumns) +
                                  "WHERE f.section = 'movies' AND f.owner_id = $1 AND f.role = $2 "
                                  "AND i.publish_epoch <= $3 ORDER BY f.id";
  std::vector<StoredFile> files;
  for (const auto& row : _database.Acquire().Run(kSql, std::string(movieId), std::string(role), now).rows) {
    files.push_back(File(row));
  }
  return files;
}

bool Content::IsKnownApp(std::int64_t appId) {
  return !_database.Acquire().Run("SELECT 1 FROM apps WHERE id = $1", appId).Empty();
}

bool IsPlainServerPath(std::string_view filepath) {
  if (filepath.empty() || filepath.size() > 1024) return false;
  std::size_t start = 0;
  // The loop also runs with start equal to the size, so "a/" yields a last empty segment and is
  // refused.
  while (start <= filepath.size()) {
    std::size_t slash = std::min(filepath.find('/', start), filepath.size());
    std::string_view segment = filepath.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == ".." ||
        std::any_of(segment.begin(), segment.end(), [](char c) { return c == '\\' || c == '\0'; })) {
      return false;
    }
    start = slash + 1;
  }
  return true;
}

std::string ContentTypeFor(std::string_view filepath) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
      {".md", "text/markdown; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".ogg", "audio/ogg"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".m3u8", "application/vnd.apple.mpegurl"},
      {".ts", "video/mp2t"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // The comparison is case-sensitive: "a.PNG" falls through to application/octet-stream.
    if (filepath.size() >= extension.size() && filepath.substr(filepath.size() - extension.size()) == extension) {
      return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace Tessera::Server
