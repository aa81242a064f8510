/*
 * Reads a content folder of YAML manifests and files, and replaces the database's content with it.
 * The Read methods turn manifests into item drafts with JSON records and into file drafts, which
 * AddFile registers; a slot remembers where in a record a file's entry goes once its database id
 * is known. StoreObjects then copies the files to paths made from their digests, Commit writes the
 * rows in one transaction and fills the slots, and CollectUnusedObjects deletes what no row names.
 * The order matters: the rows need the digests from the copying, and the cleaning relies on the
 * committed rows.
 */
#include "server/content_import.h"

#include "server/clock.h"
#include "server/crypto.h"
#include "server/database.h"
#include "server/object_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

namespace Tessera::Server {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// One content file: where it comes from, and where it lies under the client's
// cache root (its server path without the prefix).
struct FileDraft {
  fs::path source;
  // Unique across the import; with the prefix and a slash before it, it becomes the filepath
  // column.
  std::string place;
  std::string section;
  std::string ownerId;
  std::string role;
  // Empty, and size 0, until CopyHashed fills them in.
  std::string sha256;
  std::int64_t size = 0;
};

// Where a file record goes inside an item's JSON record.
struct FileSlot {
  Json::json_pointer array;  // the list the file record is appended to
  std::string ownerKey;      // e.g. "news_id"
  Json ownerValue;
  std::size_t file;  // index into the import's file drafts
};

// One row of the items table in the making. The two sort fields only decide the row's position;
// publishEpoch is the one that is stored and compared with the time of a request.
struct ItemDraft {
  std::string section;
  std::string id;
  std::int64_t publishEpoch = 0;
  std::int64_t sortPublish = 0;  // newest first within a section ...
  std::int64_t sortOrder = 0;    // ... or by explicit order
  Json record;
  // Worked off in InsertItems, when the files have ids; until then the arrays they point to in
  // record stay empty.
  std::vector<FileSlot> slots;
};

// A manifest node with the file it came from, so that every error names both.
class Manifest {
 public:
  Manifest(YAML::Node node, std::string where) : _node(std::move(node)), _where(std::move(where)) {
    if (!_node.IsMap()) Fail("is not a mapping");
  }

  static Manifest Load(const fs::path& file, const fs::path& root) {
    std::string where = fs::relative(file, root).generic_string();
    try {
      return Manifest(YAML::LoadFile(file.string()), where);
    } catch (const YAML::Exception& e) {
      throw ImportError(where + ": " + e.what());
    }
  }

  [[noreturn]] void Fail(const std::string& message) const { throw ImportError(_where + ": " + message); }

  // The node is const here, so yaml-cpp's lookup reports a missing key without adding it.
  bool Has(const std::string& key) const { return static_cast<bool>(_node[key]); }

  std::string Text(const std::string& key, std::optional<std::string> fallback = std::nullopt) const {
    auto value = _node[key];
    if (!value) {
      if (fallback) return *fallback;
      Fail("the key '" + key + "' is missing");
    }
    // A number passes as a text, since it is a scalar as well. A key with nothing after it is
    // null, and is refused even when there is a fallback.
    if (!value.IsScalar()) Fail("'" + key + "' must be a text");
    return value.as<std::string>();
  }

  std::int64_t Int(const std::string& key, std::optional<std::int64_t> fallback = std::nullopt) const {
    auto value = _node[key];
    if (!value) {
      if (fallback) return *fallback;
      Fail("the key '" + key + "' is missing");
    }
    try {
      return value.as<std::int64_t>();
    } catch (const YAML::Exception&) {
      Fail("'" + key + "' must be an integer");
    }
  }

  bool Bool(const std::string& key, bool fallback) const {
    auto value = _node[key];
    if (!value) return fallback;
    try {
      return value.as<bool>();
    } catch (const YAML::Exception&) {
      Fail("'" + key + "' must be true or false");
    }
  }

  std::string Timestamp(const std::string& key, std::optional<std::string> fallback = std::nullopt) const {
    std::string text = Text(key, fallback);
    // The fallback is checked as well, so a text returned from here can be parsed again without a
    // test, which Publish relies on.
    if (!ParseTimestamp(text)) Fail("'" + key + "' must be a time stamp \"yyyy-MM-dd HH:mm:ss\", not \"" + text + "\"");
    return text;
  }

  std::vector<Manifest> List(const std::string& key) const {
    auto value = _node[key];
    if (!value) return {};
    if (!value.IsSequence()) Fail("'" + key + "' must be a list");
    std::vector<Manifest> entries;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Entries count from 0, so the first song of album 3 is named "music/3/album.yml songs[0]"
      // in messages.
      entries.emplace_back(value[i], fmt::format("{} {}[{}]", _where, key, i));
    }
    return entries;
  }

  const std::string& Where() const { return _where; }

 private:
  YAML::Node _node;
  std::string _where;
};

// For manifests whose top level is a list. An entry is named "events.yml[0]" in messages, and one
// that is not a mapping fails in Manifest's constructor.
std::vector<Manifest> LoadList(const fs::path& file, const fs::path& root) {
  std::string where = fs::relative(file, root).generic_string();
  YAML::Node node;
  try {
    node = YAML::LoadFile(file.string());
  } catch (const YAML::Exception& e) {
    throw ImportError(where + ": " + e.what());
  }
  if (!node.IsSequence()) throw ImportError(where + ": must be a list");
  std::vector<Manifest> entries;
  for (std::size_t i = 0; i < node.size(); ++i) entries.emplace_back(node[i], fmt::format("{}[{}]", where, i));
  return entries;
}

bool IsSafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// A relative path of safe names, e.g. "images/photo.jpg".
bool IsSafeRelativePath(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    // A leading, trailing or doubled slash produces an empty segment, which IsSafeName refuses.
    if (!IsSafeName(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start))) {
      return false;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::int64_t PositiveId(const std::string& text, const std::string& where) {
  std::int64_t id = 0;
  // The length and digit tests come first, so that stoll gets a number it can read and hold. "007"
  // gives 7, while "0" is refused.
  if (text.empty() || text.size() > 12 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (id = std::stoll(text)) <= 0) {
    throw ImportError(where + ": the folder name must be a positive number");
  }
  return id;
}

// Sub-folders of `dir`, sorted by name, or none when `dir` does not exist.
std::vector<fs::path> Folders(const fs::path& dir) {
  std::vector<fs::path> folders;
  if (!fs::is_directory(dir)) return folders;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_directory()) folders.push_back(entry.path());
  }
  // The directory's own order is unspecified; sorting makes the import repeatable. It is a text
  // order, with "10" before "9", which InsertItems later replaces for the items.
  std::sort(folders.begin(), folders.end());
  return folders;
}

// Holds the drafts of one import and is meant for a single Run: the Read methods append to _items,
// _files and _places, and nothing clears them.
class Importer {
 public:
  Importer(fs::path root, fs::path objectsRoot) : _root(std::move(root)), _objects(std::move(objectsRoot)) {}

  ImportSummary Run(Database& database) {
    // Comes first, because later Read methods put _appId into their records and ReadPolicies uses
    // _prefix.
    ReadSite();
    ReadArticles("news", "news", "news_id");
    ReadArticles("columns", "column", "column_id");
    ReadNovels();
    ReadEvents();
    ReadTickets();
    ReadGallery();
    ReadMusic();
    ReadMovies();
    ReadPolicies();
    // Up to here nothing has been written, so a bad manifest or a missing file leaves the objects
    // and the database as they were.
    StoreObjects();
    Commit(database);
    CollectUnusedObjects(database);
    ImportSummary summary;
    for (const auto& item : _items) summary.itemsPerSection[item.section]++;
    summary.files = static_cast<int>(_files.size());
    return summary;
  }

 private:
  // ---- reading the folder ----

  void ReadSite() {
    fs::path file = _root / "site.yml";
    if (!fs::is_regular_file(file)) throw ImportError("site.yml is missing in " + _root.string());
    Manifest site = Manifest::Load(file, _root);
    _appId = site.Int("app_id");
    if (_appId <= 0) site.Fail("'app_id' must be positive");
    _appName = site.Text("name");
    _prefix = site.Text("file_prefix");
    // An empty prefix would give file paths a leading slash, which IsPlainServerPath refuses.
    if (!IsSafeName(_prefix)) site.Fail("'file_prefix' must be one plain path segment");
  }

  // Registers the file `relative` (to `dir`) at `place` under the cache root.
  std::size_t AddFile(const fs::path& dir, const std::string& relative, std::string place, const ItemDraft& owner,
                      std::string role, const std::string& where) {
    if (!IsSafeRelativePath(relative)) {
      throw ImportError(where + ": \"" + relative + "\" is not a plain relative file name");
    }
    fs::path source = dir / relative;
    // is_regular_file follows links, so a link has to be tested for by itself.
    if (fs::is_symlink(source) || !fs::is_regular_file(source)) {
      throw ImportError(where + ": the file " + fs::relative(source, _root).generic_string() + " is missing");
    }
    // Places become the keys by which files are looked up and recognised in the next import, so
    // one may not be used twice, even for the same source file.
    if (!_places.insert(place).second) throw ImportError(where + ": two files share the place " + place);
    // The owner is copied from the draft, so its section and id must be set before files are
    // added.
    _files.push_back({source, std::move(place), owner.section, owner.id, std::move(role), {}, 0});
    // An index, unlike a pointer, stays valid while _files grows.
    return _files.size() - 1;
  }

  // Only notes the entry, because a file's id is known no earlier than Commit. The array is given
  // as a JSON pointer: "/items/0/files" is the files list of an album's first song.
  void Slot(ItemDraft& item, const std::string& array, const std::string& ownerKey, Json ownerValue,
            std::size_t file) {
    item.slots.push_back({Json::json_pointer(array), ownerKey, std::move(ownerValue), file});
  }

  // The markdown "index.md" first, then every picture below "images/". A
  // picture lies beside the markdown in the cache ("images/a.jpg" of news 12
  // at "news/12/a.jpg"): the reader replaces the "images/" of a picture's
  // path with the article's folder.
  void AddArticleFiles(ItemDraft& item, const fs::path& dir, const std::string& placeDir,
                       const std::string& markdown, const std::string& ownerKey, const std::string& where) {
    Json owner = std::stoll(item.id);
    Slot(item, "/files", ownerKey, owner, AddFile(dir, markdown, placeDir + "/" + markdown, item, "markdown", where));
    std::vector<std::string> pictures;
    if (fs::is_directory(dir / "images")) {
      for (const auto& entry : fs::recursive_directory_iterator(dir / "images")) {
        if (entry.is_regular_file()) pictures.push_back(fs::relative(entry.path(), dir).generic_string());
      }
    }
    // Directory order is unspecified, and this order is the one in which the record lists the
    // pictures.
    std::sort(pictures.begin(), pictures.end());
    for (const auto& picture : pictures) {
      const std::string inFolder = picture.substr(std::string_view("images/").size());
      // "images/index.md" of news 12 would land at "news/12/index.md". AddFile would refuse it
      // too, but would name only the place and not the picture.
      if (inFolder == markdown) {
        throw ImportError(where + ": the picture " + picture + " would take the place of " + markdown);
      }
      Slot(item, "/files", ownerKey, owner, AddFile(dir, picture, placeDir + "/" + inFolder, item, "picture", where));
    }
  }

  ItemDraft NewItem(const std::string& section, const std::string& id) {
    ItemDraft item;
    item.section = section;
    item.id = id;
    return item;
  }

  void Publish(ItemDraft& item, const std::string& publishAt) {
    // publishAt must come from Manifest::Timestamp, as the result is dereferenced untested.
    item.publishEpoch = *ParseTimestamp(publishAt);
    item.sortPublish = item.publishEpoch;
  }

  // folder is both the source folder and the section name, while placeRoot is the folder in the
  // cache: columns are read from "columns" and placed under "column".
  void ReadArticles(const std::string& folder, const std::string& placeRoot, const std::string& ownerKey) {
    for (const auto& dir : Folders(_root / folder)) {
      std::string where = fs::relative(dir, _root).generic_string();
      std::int64_t id = PositiveId(dir.filename().string(), where);
      Manifest m = Manifest::Load(dir / "item.yml", _root);
      // The id is written back from the number, so a folder "012" gives item 12 and the place
      // "news/12".
      ItemDraft item = NewItem(folder, std::to_string(id));
      std::string publishAt = m.Timestamp("publish_at");
      Publish(item, publishAt);
      item.record = {{"id", id}, {"app_id", _appId}, {"title", m.Text("title")}};
      if (folder == "news") {
        item.record["body"] = m.Text("body", "");
        item.record["summary"] = m.Text("summary", "");
      }
      item.record["publish_at"] = publishAt;
      item.record["created_at"] = m.Timestamp("created_at", publishAt);
      item.record["updated_at"] = m.Timestamp("updated_at", publishAt);
      item.record["files"] = Json::array();
      AddArticleFiles(item, dir, placeRoot + "/" + item.id, "index.md", ownerKey, where);
      _items.push_back(std::move(item));
    }
  }

  void ReadNovels() {
    for (const auto& dir : Folders(_root / "novels")) {
      std::string where = fs::relative(dir, _root).generic_string();
      std::int64_t number = PositiveId(dir.filename().string(), where);
      Manifest m = Manifest::Load(dir / "chapter.yml", _root);
      // The chapter's id comes from the manifest, while the folder's number sets its position in
      // the list and its folder in the cache.
      ItemDraft item = NewItem("novels", std::to_string(m.Int("id")));
      std::string publishAt = m.Timestamp("publish_at");
      Publish(item, publishAt);
      item.sortOrder = number;
      item.record = {{"id", m.Int("id")}, {"app_id", _appId}, {"number", number}, {"title", m.Text("title")},
                     {"episodes", Json::array()}, {"publish_at", publishAt},
                     {"created_at", m.Timestamp("created_at", publishAt)},
                     {"updated_at", m.Timestamp("updated_at", publishAt)}};
      auto episodes = m.List("episodes");
      for (std::size_t k = 0; k < episodes.size(); ++k) {
        const Manifest& e = episodes[k];
        std::int64_t episodeNumber = e.Int("number");
        std::string episodePublish = e.Timestamp("publish_at", publishAt);
        Json episode = {{"id", e.Int("id")}, {"app_id", _appId}, {"chapter_id", number},
                        {"number", episodeNumber}, {"title", e.Text("title")}, {"author", e.Text("author", "")},
                        {"writer", e.Text("writer", "")}, {"body", e.Text("body", "")}, {"files", Json::array()},
                        {"publish_at", episodePublish}, {"created_at", episodePublish},
                        {"updated_at", episodePublish}};
        item.record["episodes"].push_back(std::move(episode));
        fs::path episodeDir = dir / std::to_string(episodeNumber);
        // Episode 2 of chapter 3 is placed under "novels/3_2". An episode number used twice gives
        // the same place and is refused by AddFile.
        std::string placeDir = fmt::format("novels/{}_{}", number, episodeNumber);
        // A scratch item with the chapter's section and id lets AddArticleFiles be reused: the
        // file rows belong to the chapter, but the slots come out pointing at "/files" and the
        // chapter's id. The loop redirects them to this episode's list, "/episodes/0/files" for
        // the first, and to the episode's id.
        ItemDraft scratch = NewItem("novels", item.id);
        AddArticleFiles(scratch, episodeDir, placeDir, "content.md", "novel_episode_id", e.Where());
        for (auto& slot : scratch.slots) {
          slot.array = Json::json_pointer(fmt::format("/episodes/{}/files", k));
          slot.ownerValue = e.Int("id");
          item.slots.push_back(std::move(slot));
        }
      }
      _items.push_back(std::move(item));
    }
  }

  void ReadEvents() {
    if (!fs::exists(_root / "events.yml")) return;
    for (const Manifest& m : LoadList(_root / "events.yml", _root)) {
      ItemDraft item = NewItem("events", std::to_string(PositiveIdOf(m)));
      std::string publishAt = m.Timestamp("publish_at");
      Publish(item, publishAt);
      std::string date = m.Text("date");
      if (!IsCalendarDate(date)) m.Fail("'date' must be a date \"yyyy-MM-dd\"");
      item.record = {{"id", PositiveIdOf(m)}, {"app_id", _appId}, {"title", m.Text("title")},
                     {"body", m.Text("body", "")}, {"date", date}, {"publish_at", publishAt},
                     {"created_at", m.Timestamp("created_at", publishAt)},
                     {"updated_at", m.Timestamp("updated_at", publishAt)}};
      _items.push_back(std::move(item));
    }
  }

  void ReadTickets() {
    if (!fs::exists(_root / "tickets.yml")) return;
    for (const Manifest& m : LoadList(_root / "tickets.yml", _root)) {
      ItemDraft item = NewItem("tickets", std::to_string(PositiveIdOf(m)));
      std::string publishAt = m.Timestamp("publish_at");
      Publish(item, publishAt);
      item.record = {{"id", PositiveIdOf(m)}, {"app_id", _appId}, {"title", m.Text("title")},
                     {"description", m.Text("description", "")}, {"start_at", m.Text("start_at")},
                     {"end_at", m.Text("end_at")}, {"publish_at", publishAt},
                     {"created_at", m.Timestamp("created_at", publishAt)},
                     {"updated_at", m.Timestamp("updated_at", publishAt)}};
      _items.push_back(std::move(item));
    }
  }

  void ReadGallery() {
    for (const auto& dir : Folders(_root / "gallery")) {
      std::string where = fs::relative(dir, _root).generic_string();
      std::int64_t id = PositiveId(dir.filename().string(), where);
      Manifest m = Manifest::Load(dir / "item.yml", _root);
      ItemDraft item = NewItem("gallery", std::to_string(id));
      std::string publishAt = m.Timestamp("publish_at");
      Publish(item, publishAt);
      std::int64_t width = m.Int("width"), height = m.Int("height");
      if (width <= 0 || height <= 0) m.Fail("'width' and 'height' must be positive");
      item.record = {{"id", id}, {"app_id", _appId}, {"width", width}, {"height", height},
                     {"desc", m.Text("desc", "")}, {"publish_at", publishAt},
                     {"created_at", m.Timestamp("created_at", publishAt)},
                     {"updated_at", m.Timestamp("updated_at", publishAt)}, {"images", Json::array()},
                     {"thumbs", Json::array()}};
      std::string placeDir = "gallery/" + item.id + "/";
      // One file cannot serve as both, since AddFile would refuse the shared place.
      std::string image = m.Text("image"), thumb = m.Text("thumb");
      Slot(item, "/images", "gallery_id", id, AddFile(dir, image, placeDir + image, item, "image", m.Where()));
      Slot(item, "/thumbs", "gallery_id", id, AddFile(dir, thumb, placeDir + thumb, item, "thumb", m.Where()));
      _items.push_back(std::move(item));
    }
  }

  void ReadMusic() {
    for (const auto& dir : Folders(_root / "music")) {
      std::string where = fs::relative(dir, _root).generic_string();
      std::int64_t id = PositiveId(dir.filename().string(), where);
      Manifest m = Manifest::Load(dir / "album.yml", _root);
      ItemDraft item = NewItem("musics", std::to_string(id));
      // Publish is not called, so sortPublish stays 0 and the order below decides the album's
      // position. An album without a time gets one in the past and is published at once.
      item.publishEpoch = *ParseTimestamp(m.Timestamp("publish_at", "2000-01-01 00:00:00"));
      // Without an order the id is used, so albums 1, 2 and 3 come in that sequence.
      item.sortOrder = m.Int("order", id);
      auto songs = m.List("songs");
      if (songs.empty()) m.Fail("an album needs at least one song");
      item.record = {{"id", id}, {"title", m.Text("title")}, {"artist", m.Text("artist")},
                     {"type", m.Text("type", "")}, {"songs", songs.size()}, {"items", Json::array()},
                     {"files", Json::array()}};
      // Songs, covers and lyrics lie where the background player looks for them.
      std::string placeDir = "musics/" + item.id + "/";
      std::string cover = m.Text("cover");
      Slot(item, "/files", "music_id", id, AddFile(dir, cover, placeDir + cover, item, "cover", m.Where()));
      for (std::size_t k = 0; k < songs.size(); ++k) {
        const Manifest& s = songs[k];
        std::int64_t songId = s.Int("id");
        // order counts from 0 and fraction from 1: the first of 12 songs has order 0 and "1/12".
        item.record["items"].push_back(
            {{"id", songId}, {"title", s.Text("title")}, {"music_id", id}, {"type", s.Int("type", 0)},
             {"order", k}, {"total", songs.size()},
             {"fraction", s.Text("fraction", fmt::format("{}/{}", k + 1, songs.size()))},
             {"shareUrl", s.Text("share_url", "")}, {"files", Json::array()}, {"lyrics", Json::array()}});
        std::string audio = s.Text("audio");
        Slot(item, fmt::format("/items/{}/files", k), "music_item_id", songId,
             AddFile(dir, audio, placeDir + audio, item, "audio", s.Where()));
        if (s.Has("lyrics")) {
          std::string lyrics = s.Text("lyrics");
          Slot(item, fmt::format("/items/{}/lyrics", k), "music_item_id", songId,
               AddFile(dir, lyrics, placeDir + lyrics, item, "lyrics", s.Where()));
        }
      }
      _items.push_back(std::move(item));
    }
  }

  void ReadMovies() {
    std::set<std::int64_t> orders;
    for (const auto& dir : Folders(_root / "movies")) {
      std::string where = fs::relative(dir, _root).generic_string();
      std::int64_t number = PositiveId(dir.filename().string(), where);
      std::string id = std::to_string(number);
      Manifest m = Manifest::Load(dir / "movie.yml", _root);
      ItemDraft item = NewItem("movies", id);
      std::string publishAt = m.Timestamp("publishat");
      Publish(item, publishAt);
      item.sortOrder = m.Int("order");
      // insert reports failure for a value seen before. Unique orders settle the list by
      // themselves, and 0 is refused because it is what an item without an order has.
      if (item.sortOrder <= 0 || !orders.insert(item.sortOrder).second) m.Fail("'order' must be positive and unique");
      // The id is a text here, though the movie_id of the file entries is a number.
      item.record = {{"id", id}, {"title", m.Text("title")}, {"body", m.Text("body", "")},
                     {"publishat", publishAt}, {"duration", m.Text("duration", "")},
                     {"category", m.Text("category", "")}, {"categorycolor", m.Text("categorycolor", "")},
                     {"downloaded", m.Bool("downloaded", false)}, {"order", item.sortOrder},
                     {"files", Json::array()}, {"items", Json::array()}};
      // The client finds a downloaded movie at "Movie/<id>/<file name>".
      std::string placeDir = "Movie/" + id + "/";
      std::string thumbnail = m.Text("thumbnail"), video = m.Text("video");
      // This keeps the video directly in "Movie/7/" for movie 7; the thumbnail may lie in a
      // subfolder.
      if (video.find('/') != std::string::npos) m.Fail("'video' must be a file name in the movie's folder");
      Slot(item, "/files", "movie_id", number, AddFile(dir, thumbnail, placeDir + thumbnail, item, "picture", m.Where()));
      Slot(item, "/items", "movie_id", number, AddFile(dir, video, placeDir + video, item, "video", m.Where()));
      // The stream's files get no slot, so they are absent from the record and are reached by
      // their role through Content::MovieFiles.
      if (m.Has("hls")) ReadStream(item, dir, m.Text("hls"), placeDir, m);
      _items.push_back(std::move(item));
    }
  }

  // An HLS media playlist and the segments it names, all beside it.
  void ReadStream(ItemDraft& item, const fs::path& dir, const std::string& playlist, const std::string& placeDir,
                  const Manifest& m) {
    // Called before the playlist is opened, since AddFile is what checks its name.
    AddFile(dir, playlist, placeDir + playlist, item, "hls", m.Where());
    fs::path playlistDir = (dir / playlist).parent_path();
    // "hls/a.m3u8" of movie 7 gives "Movie/7/hls", which needs the slash added; "a.m3u8" has no
    // parent folder and gives "Movie/7/", which has it already.
    std::string segmentPlace = placeDir + fs::path(playlist).parent_path().generic_string();
    if (segmentPlace.back() != '/') segmentPlace += '/';
    std::ifstream in(dir / playlist);
    std::string line;
    int segments = 0;
    while (std::getline(in, line)) {
      // getline leaves the carriage return of a Windows line end, which IsSafeName would refuse.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Tested before "#" lines are skipped, because such references stand in tag lines. The files
      // they name would not be imported.
      if (line.find("URI=") != std::string::npos) m.Fail("the playlist may not name keys or maps (URI=)");
      if (line.empty() || line[0] == '#') continue;
      // A name without slashes keeps the segment beside the playlist. Naming one twice is refused
      // by AddFile, as the places are equal.
      if (!IsSafeName(line)) m.Fail("the playlist names \"" + line + "\", not a file beside it");
      AddFile(playlistDir, line, segmentPlace + line, item, "hls_segment", m.Where());
      ++segments;
    }
    if (segments == 0) m.Fail("the playlist names no segments");
  }

  void ReadPolicies() {
    if (!fs::exists(_root / "policies.yml")) return;
    Manifest m = Manifest::Load(_root / "policies.yml", _root);
    // publishEpoch stays 0 here, so the policies count as published from the start.
    ItemDraft item = NewItem("policies", std::to_string(m.Int("id", 1)));
    item.record = {{"id", m.Int("id", 1)}, {"app_id", _appId}};
    for (const char* kind : {"privacy", "service"}) {
      std::string key = std::string(kind) + "_filepath";
      item.record[key] = "";
      if (!m.Has(kind)) continue;
      std::string file = m.Text(kind);
      std::size_t index = AddFile(_root / "policies", file, "policies/" + file, item, kind, m.Where());
      // The path is known without the database, so it goes straight into the record instead of
      // through a slot.
      item.record[key] = _prefix + "/" + _files[index].place;
    }
    _items.push_back(std::move(item));
  }

  std::int64_t PositiveIdOf(const Manifest& m) const {
    std::int64_t id = m.Int("id");
    if (id <= 0) m.Fail("'id' must be positive");
    return id;
  }

  // ---- storing ----

  // Copies every file into the object folder first, so that the transaction
  // only has to record names: an import that stops half-way leaves at most
  // objects no record names, which the next import removes.
  void StoreObjects() {
    fs::create_directories(_objects);
    for (auto& file : _files) {
      // The digest is known only after copying, so the copy starts under a random name inside the
      // object folder. Should the import stop here, the next one's CollectUnusedObjects removes
      // it, as its name is no digest.
      fs::path temporary = _objects / ("incoming-" + RandomToken(12));
      CopyHashed(file, temporary);
      fs::path target = ObjectPath(_objects, file.sha256);
      fs::create_directories(target.parent_path());
      // An existing target has the same digest and so the same bytes. This covers content kept
      // from the last import and two equal files in this one.
      if (fs::exists(target)) {
        fs::remove(temporary);
      } else {
        fs::rename(temporary, target);
      }
    }
  }

  // Copies the file's bytes to `temporary`, on disk before the rename makes
  // them visible, and fills in its digest and size.
  static void CopyHashed(FileDraft& file, const fs::path& temporary) {
    std::ifstream in(file.source, std::ios::binary);
    int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (!in || out < 0) {
      if (out >= 0) close(out);
      throw ImportError("cannot copy " + file.source.string());
    }
    Sha256 hash;
    std::vector<char> buffer(1 << 16);
    bool written = true;
    // The last read usually comes up short and fails, yet its bytes count: 70000 bytes arrive as
    // 65536 and then 4464. An empty file skips the loop and gets the digest of no bytes.
    while (written && (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)) {
      auto size = static_cast<std::size_t>(in.gcount());
      hash.Update(buffer.data(), size);
      written = WriteAll(out, buffer.data(), size);
      file.size += static_cast<std::int64_t>(size);
    }
    written = written && fsync(out) == 0;
    close(out);
    // A normal end of file sets only eofbit and failbit, so bad() singles out a real read error.
    if (!written || in.bad()) {
      fs::remove(temporary);
      throw ImportError("cannot write the stored copy of " + file.source.string());
    }
    file.sha256 = hash.FinishHex();
  }

  // write may take only part of the data, so the loop goes on from where it stopped. An
  // interruption by a signal is retried, and a result of 0 counts as failure, which prevents an
  // endless loop.
  static bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      ssize_t done = write(fd, data, size);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return false;
      data += done;
      size -= static_cast<std::size_t>(done);
    }
    return true;
  }

  // What the last import recorded for a filepath, to be carried over into the new row.
  struct KnownFile {
    std::int64_t id;
    std::string sha256, createdAt, updatedAt;
  };

  void Commit(Database& database) {
    auto db = database.Acquire();
    try {
      Transaction transaction(db);
      // Must be read before the DELETE below. The key is the whole filepath, so a changed
      // file_prefix makes every file count as new.
      std::map<std::string, KnownFile> known;
      for (const auto& row : db.Run("SELECT filepath, id, sha256, created_at, updated_at FROM files").rows) {
        known[row.Text(0)] = {row.Int(1), row.Text(2), row.Text(3), row.Text(4)};
      }
      // The tables are emptied and refilled in full, so items gone from the folder vanish from the
      // lists without being looked for.
      for (const char* table : {"files", "items", "apps"}) db.Run(std::string("DELETE FROM ") + table);
      db.Run("INSERT INTO apps (id, name, file_prefix) VALUES ($1, $2, $3)", _appId, _appName, _prefix);

      std::string now = FormatTimestamp(NowSeconds());
      // Indexed like _files and not by order of insertion, so that a slot's index finds its record
      // after both passes.
      std::vector<Json> fileRecords(_files.size());
      // Files already known keep their id and times first, so that new ones cannot take their ids.
      for (bool preserved : {true, false}) {
        for (std::size_t i = 0; i < _files.size(); ++i) {
          const FileDraft& f = _files[i];
          std::string filepath = _prefix + "/" + f.place;
          auto it = known.find(filepath);
          if ((it != known.end()) != preserved) continue;
          std::string createdAt = preserved ? it->second.createdAt : now;
          // Changed bytes move updated_at but leave created_at and the id; equal bytes keep all
          // three.
          std::string updatedAt = preserved && it->second.sha256 == f.sha256 ? it->second.updatedAt : now;
          SqlResult inserted =
              preserved ? db.Run("INSERT INTO files (id, filepath, sha256, size, section, owner_id, role, created_at, "
                                 "updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) RETURNING id",
                                 it->second.id, filepath, f.sha256, f.size, f.section, f.ownerId, f.role, createdAt,
                                 updatedAt)
                        : db.Run("INSERT INTO files (filepath, sha256, size, section, owner_id, role, created_at, "
                                 "updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
                                 filepath, f.sha256, f.size, f.section, f.ownerId, f.role, createdAt, updatedAt);
          fileRecords[i] = {{"id", inserted.First().Int(0)}, {"filepath", filepath}, {"created_at", createdAt},
                            {"updated_at", updatedAt}};
        }
      }
      InsertItems(db, fileRecords);
      transaction.Commit();
    } catch (const DatabaseError& e) {
      throw ImportError(std::string("the store refused the import: ") + e.what());
    }
  }

  void InsertItems(Database::Lease& db, const std::vector<Json>& fileRecords) {
    // Lists come newest first, except where an explicit order rules (novels, music, movies).
    std::stable_sort(_items.begin(), _items.end(), [](const ItemDraft& a, const ItemDraft& b) {
      if (a.section != b.section) return a.section < b.section;
      // Items without an explicit order have 0, tie here and go on to the time.
      if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
      if (a.sortPublish != b.sortPublish) return a.sortPublish > b.sortPublish;
      // Ids are decimal texts, so the longer one is taken as the larger: "10" comes before "9",
      // which a plain text comparison would turn round.
      return a.id.size() != b.id.size() ? a.id.size() > b.id.size() : a.id > b.id;
    });
    // Two items of one section and id would break the key below; a backend
    // that refuses a statement also ends its transaction, so it is caught here.
    std::set<std::pair<std::string, std::string>> keys;
    for (const auto& item : _items) {
      // Two events with one id get this far, as they bring no files whose places could clash.
      if (!keys.emplace(item.section, item.id).second) throw ImportError(item.section + " " + item.id + " appears twice");
    }
    // Positions run on through all sections; ListJson uses only their order within one.
    std::int64_t position = 0;
    for (auto& item : _items) {
      for (const auto& slot : item.slots) {
        const Json& file = fileRecords[slot.file];
        Json record = {{"id", file["id"]}, {slot.ownerKey, slot.ownerValue}, {"filepath", file["filepath"]},
                       {"created_at", file["created_at"]}, {"updated_at", file["updated_at"]}};
        item.record[slot.array].push_back(std::move(record));
      }
      // The record is turned into text last, after its slots are filled; ListJson joins these
      // texts without parsing them.
      db.Run("INSERT INTO items (section, id, position, publish_epoch, record) VALUES ($1, $2, $3, $4, $5)",
             item.section, item.id, position++, item.publishEpoch, item.record.dump());
    }
  }

  // Objects no file record names any more (replaced content, a failed import's copies).
  void CollectUnusedObjects(Database& database) {
    // Compared with file names below, so ObjectPath must name an object by its whole digest.
    std::set<std::string> used;
    for (const auto& row : database.Acquire().Run("SELECT sha256 FROM files").rows) used.insert(row.Text(0));
    // Deletion waits until the walk is over, because it is unspecified what an iterator sees of
    // changes made meanwhile.
    std::vector<fs::path> unused;
    for (const auto& entry : fs::recursive_directory_iterator(_objects)) {
      if (entry.is_regular_file() && !used.count(entry.path().filename().string())) unused.push_back(entry.path());
    }
    for (const auto& path : unused) fs::remove(path);
  }

  fs::path _root;
  fs::path _objects;
  std::int64_t _appId = 0;
  std::string _appName;
  std::string _prefix;
  std::vector<ItemDraft> _items;
  std::vector<FileDraft> _files;
  std::set<std::string> _places;
};

}  // namespace

ImportSummary ImportContent(Database& database, const fs::path& objectsRoot, const fs::path& contentFolder) {
  if (!fs::is_directory(contentFolder)) throw ImportError(contentFolder.string() + " is not a folder");
  // File system calls inside throw filesystem_error, which is passed on as ImportError with its
  // text.
  try {
    return Importer(fs::canonical(contentFolder), objectsRoot).Run(database);
  } catch (const fs::filesystem_error& e) {
    throw ImportError(e.what());
  }
}

}  // namespace Tessera::Server
