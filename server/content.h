#pragma once
// Read access to the imported content: the section lists as the API answers
// them, single records, and the stored files behind server paths.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tessera::Server {

class Database;
class SqlRow;

struct StoredFile {
  std::int64_t id = 0;
  std::string filepath;
  std::filesystem::path object;  // the bytes, in the object folder
  std::int64_t size = 0;
  std::string contentType;
};

class Content {
 public:
  Content(Database& database, std::filesystem::path objectsRoot);

  // The published records of a section, in list order, as one JSON array text.
  // Built lists are reused for up to a second, and never past the moment the
  // next scheduled item of the section comes due.
  std::string ListJson(std::string_view section, std::int64_t now);
  std::optional<nlohmann::ordered_json> PublishedItem(std::string_view section, std::string_view id,
                                                      std::int64_t now);
  // The file recorded under this whole server path, when its item is published.
  std::optional<StoredFile> PublishedFile(std::string_view filepath, std::int64_t now);
  // The files of one role ("video", "hls", "hls_segment") of a published movie, in import order.
  std::vector<StoredFile> MovieFiles(std::string_view movieId, std::string_view role, std::int64_t now);
  bool IsKnownApp(std::int64_t appId);

 private:
  struct BuiltList {
    std::string json;
    std::int64_t builtAt = 0;
    std::int64_t validUntil = 0;
  };
  static constexpr std::int64_t kListLifetime = 1;

  // A row of f.id, f.filepath, f.sha256, f.size.
  StoredFile File(const SqlRow& row) const;

  Database& _database;
  std::filesystem::path _objectsRoot;
  std::mutex _listMutex;
  std::map<std::string, BuiltList, std::less<>> _lists;
};

// A server path made only of plain segments: no "." or "..", no empty
// segment, no leading "/", no backslash. Checked before any lookup.
bool IsPlainServerPath(std::string_view filepath);
std::string ContentTypeFor(std::string_view filepath);

}  // namespace Tessera::Server
