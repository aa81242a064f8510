#pragma once
// Music records: albums and songs from the content server, and the play lists
// built from them in memory. Albums, songs and their file lists are shared
// objects: a play list holds the stored album itself, and the songs of a play
// list share their `files` and `lyrics` lists with the catalog's songs.

#include "api/FileRecords.h"
#include "platform/json.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tessera::Data::Request {

template <typename T>
using SharedList = std::shared_ptr<std::vector<T>>;

// Never null: a song starts with empty lists, and reading keeps them when the
// answer has no such key or a null one.
struct MusicItem {
  int id = 0;
  std::string title;
  int music_id = 0;  // the album's id
  int type = 0;
  int order = 0;  // 0-based position in its album as sent by the server
  int total = 0;
  std::string fraction;
  std::string shareUrl;
  SharedList<MusicItemFile> files = std::make_shared<std::vector<MusicItemFile>>();
  SharedList<MusicItemLyric> lyrics = std::make_shared<std::vector<MusicItemLyric>>();

  template <typename M>
  friend void Map(M& m, MusicItem& r) {
    m("id", r.id);
    m("title", r.title);
    m("music_id", r.music_id);
    m("type", r.type);
    m("order", r.order);
    m("total", r.total);
    m("fraction", r.fraction);
    m("shareUrl", r.shareUrl);
    m("files", r.files);
    m("lyrics", r.lyrics);
  }
};

// One album. Never-null lists, as for MusicItem.
struct MusicGroup {
  int id = 0;
  std::string title;
  std::string artist;
  std::string type;
  int songs = 0;
  SharedList<std::shared_ptr<MusicItem>> items = std::make_shared<std::vector<std::shared_ptr<MusicItem>>>();
  SharedList<MusicGroupFile> files = std::make_shared<std::vector<MusicGroupFile>>();

  template <typename M>
  friend void Map(M& m, MusicGroup& r) {
    m("id", r.id);
    m("title", r.title);
    m("artist", r.artist);
    m("type", r.type);
    m("songs", r.songs);
    m("items", r.items);
    m("files", r.files);
  }
};

// The answer of the music catalog request.
using MusicGroupList = std::vector<std::shared_ptr<MusicGroup>>;

// What the sound manager plays: the songs in list order and the same songs shuffled.
struct PlayerList {
  std::shared_ptr<MusicGroup> group;
  std::shared_ptr<MusicGroup> shuffledGroup;
  bool IsPlaylist = false;

  PlayerList(std::shared_ptr<MusicGroup> group, std::shared_ptr<MusicGroup> shuffledGroup)
      : group(std::move(group)), shuffledGroup(std::move(shuffledGroup)) {}
};

// A playlist the user made on the device.
class Playlist {
 public:
  using ItemList = std::vector<std::shared_ptr<MusicItem>>;

  Playlist() = default;
  Playlist(std::string id, std::string title, std::string desc, std::string picture, ItemList items) {
    UpdateData(std::move(id), std::move(title), std::move(desc), std::move(picture), std::move(items));
  }

  void UpdateData(std::string id, std::string title, std::string desc, std::string picture, ItemList items) {
    id_ = std::move(id);
    title_ = std::move(title);
    desc_ = std::move(desc);
    picture_ = std::move(picture);
    items_ = std::move(items);
  }

  const std::string& Id() const { return id_; }
  const std::string& Title() const { return title_; }
  const std::string& Picture() const { return picture_; }
  const std::string& Desc() const { return desc_; }
  const ItemList& Items() const { return items_; }

 private:
  std::string id_;
  std::string title_;
  std::string picture_;
  std::string desc_;
  ItemList items_;
};

}  // namespace Tessera::Data::Request
