#pragma once
// The file records of the content server: one shape, ten owner keys. A file's
// `filepath` is its server path; without its first segment it is the file's
// place under the cache root.

#include "platform/json.h"

#include <string>

namespace Tessera::Data::Request {

struct FileRecord {
  int id = 0;
  std::string filepath;
  std::string created_at;
  std::string updated_at;
};

// The members every file record shares, around its owner key.
template <typename M, typename File>
void MapFile(M& m, File& r, std::string_view ownerKey, int& owner) {
  m("id", r.id);
  m(ownerKey, owner);
  m("filepath", r.filepath);
  m("created_at", r.created_at);
  m("updated_at", r.updated_at);
}

#define TESSERA_FILE_RECORD_MAP(Record, owner) \
  template <typename M>                        \
  friend void Map(M& m, Record& r) {           \
    ::Tessera::Data::Request::MapFile(m, r, #owner, r.owner); \
  }

struct NewsFile : FileRecord {
  int news_id = 0;
  TESSERA_FILE_RECORD_MAP(NewsFile, news_id)
};

struct ColumnFile : FileRecord {
  int column_id = 0;
  TESSERA_FILE_RECORD_MAP(ColumnFile, column_id)
};

struct NovelsFile : FileRecord {
  int novel_episode_id = 0;
  TESSERA_FILE_RECORD_MAP(NovelsFile, novel_episode_id)
};

struct GalleryImageFile : FileRecord {
  int gallery_id = 0;
  TESSERA_FILE_RECORD_MAP(GalleryImageFile, gallery_id)
};

struct GalleryThumbFile : FileRecord {
  int gallery_id = 0;
  TESSERA_FILE_RECORD_MAP(GalleryThumbFile, gallery_id)
};

struct MovieFile : FileRecord {
  int movie_id = 0;
  TESSERA_FILE_RECORD_MAP(MovieFile, movie_id)
};

struct MusicGroupFile : FileRecord {
  int music_id = 0;
  TESSERA_FILE_RECORD_MAP(MusicGroupFile, music_id)
};

struct MusicItemFile : FileRecord {
  int music_item_id = 0;
  TESSERA_FILE_RECORD_MAP(MusicItemFile, music_item_id)
};

struct MusicItemLyric : FileRecord {
  int music_item_id = 0;
  TESSERA_FILE_RECORD_MAP(MusicItemLyric, music_item_id)
};

}  // namespace Tessera::Data::Request

// A video file of a movie; this record lives outside the Tessera namespaces.
struct MovieItem : Tessera::Data::Request::FileRecord {
  int movie_id = 0;
  TESSERA_FILE_RECORD_MAP(MovieItem, movie_id)
};

#undef TESSERA_FILE_RECORD_MAP
