#include "server/content.h"

#include "server/database.h"
#include "server/object_store.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <utility>

namespace Tessera::Server {

Content::Content(Database& database, std::filesystem::path storageRoot)
    : _database(database), _storageRoot(std::move(storageRoot)) {}

std::string Content::ListJson(std::string_view section, std::int64_t now) {
  {
    std::lock_guard lock(_listMutex);
    auto it = _lists.find(section);
    if (it != _lists.end() && it->second.builtAt <= now && now < it->second.validUntil) return it->second.json;
  }
  auto db = _database.Acquire();
  SQLite::Statement query(*db,
                          "SELECT record FROM items WHERE section = ? AND publish_epoch <= ? ORDER BY position");
  query.bind(1, std::string(section));
  query.bind(2, now);
  BuiltList list{"[", now, now + kListLifetime};
  while (query.executeStep()) {
    if (list.json.size() > 1) list.json += ',';
    list.json += query.getColumn(0).getString();
  }
  list.json += ']';
  SQLite::Statement next(*db, "SELECT MIN(publish_epoch) FROM items WHERE section = ? AND publish_epoch > ?");
  next.bind(1, std::string(section));
  next.bind(2, now);
  if (next.executeStep() && !next.getColumn(0).isNull()) {
    list.validUntil = std::min(list.validUntil, next.getColumn(0).getInt64());
  }
  std::lock_guard lock(_listMutex);
  return (_lists[std::string(section)] = std::move(list)).json;
}

std::optional<nlohmann::ordered_json> Content::PublishedItem(std::string_view section, std::string_view id,
                                                             std::int64_t now) {
  auto db = _database.Acquire();
  SQLite::Statement query(*db, "SELECT record FROM items WHERE section = ? AND id = ? AND publish_epoch <= ?");
  query.bind(1, std::string(section));
  query.bind(2, std::string(id));
  query.bind(3, now);
  if (!query.executeStep()) return std::nullopt;
  return nlohmann::ordered_json::parse(query.getColumn(0).getString());
}

namespace {

constexpr const char* kFileColumns =
    "SELECT f.id, f.filepath, f.sha256, f.size FROM files f "
    "JOIN items i ON i.section = f.section AND i.id = f.owner_id ";

}  // namespace

std::optional<StoredFile> Content::PublishedFile(std::string_view filepath, std::int64_t now) {
  if (!IsPlainServerPath(filepath)) return std::nullopt;
  auto db = _database.Acquire();
  static const std::string kSql = std::string(kFileColumns) + "WHERE f.filepath = ? AND i.publish_epoch <= ?";
  SQLite::Statement& query = db.Prepared(kSql);
  query.bind(1, std::string(filepath));
  query.bind(2, now);
  if (!query.executeStep()) return std::nullopt;
  std::string path = query.getColumn(1).getString();
  return StoredFile{query.getColumn(0).getInt64(), path, ObjectPath(_storageRoot, query.getColumn(2).getString()),
                    query.getColumn(3).getInt64(), ContentTypeFor(path)};
}

std::vector<StoredFile> Content::MovieFiles(std::string_view movieId, std::string_view role, std::int64_t now) {
  auto db = _database.Acquire();
  static const std::string kSql = std::string(kFileColumns) +
                                  "WHERE f.section = 'movies' AND f.owner_id = ? AND f.role = ? "
                                  "AND i.publish_epoch <= ? ORDER BY f.id";
  SQLite::Statement& query = db.Prepared(kSql);
  query.bind(1, std::string(movieId));
  query.bind(2, std::string(role));
  query.bind(3, now);
  std::vector<StoredFile> files;
  while (query.executeStep()) {
    std::string path = query.getColumn(1).getString();
    files.push_back({query.getColumn(0).getInt64(), path, ObjectPath(_storageRoot, query.getColumn(2).getString()),
                     query.getColumn(3).getInt64(), ContentTypeFor(path)});
  }
  return files;
}

bool Content::IsKnownApp(std::int64_t appId) {
  auto db = _database.Acquire();
  SQLite::Statement query(*db, "SELECT 1 FROM apps WHERE id = ?");
  query.bind(1, appId);
  return query.executeStep();
}

bool IsPlainServerPath(std::string_view filepath) {
  if (filepath.empty() || filepath.size() > 1024) return false;
  std::size_t start = 0;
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
    if (filepath.size() >= extension.size() && filepath.substr(filepath.size() - extension.size()) == extension) {
      return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace Tessera::Server
