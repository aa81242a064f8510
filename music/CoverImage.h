#pragma once
// Musics.CoverImage: the picture of an album (or a playlist icon) on the
// image of its node. A picture is shown only for the last request: one that
// arrives after another request, or after Clear, is dropped. Pictures are
// downloaded when missing and read and decoded in the background
// (BaseBehaviour::SetImage) into a loader of their own, then moved onto the
// node's image. An album without cover, a file that is missing or does not
// decode leave the image empty (a surface-coloured box).

#include "api/MusicRecords.h"
#include "core/BaseBehaviour.h"

#include <memory>
#include <string>

namespace Tessera::Musics {

class CoverImage : public BaseBehaviour {
 public:
  // The album's first cover file, downloaded first when missing (logs
  // "ファイルダウンロード処理完了：id <id>" when the download has ended).
  void ShowAlbum(const Data::Request::MusicGroup& album);
  // A file under the cache root ("Images/Main/Music/node_icon.jpg"), or the
  // packaged picture `fallback` when the cache does not hold it.
  void ShowCacheFile(const std::string& relativePath, const std::string& fallback);
  // Drops the picture shown and any request under way.
  void Clear();
  // The album whose cover was asked for last (0: none).
  int AlbumId() const { return albumId_; }

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;

 private:
  void Load(const std::string& localPath);
  void EndRequest();
  void ShowEmpty();

  engine::Image* target_ = nullptr;
  engine::Color emptyColor_;
  std::unique_ptr<engine::Node> loader_;  // not in the scene; holds the image SetImage fills
  engine::Image* loaderImage_ = nullptr;
  int request_ = 0;
  bool inFlight_ = false;  // a download or a read is under way
  int albumId_ = 0;
};

// The cover component at `path` below `from`, or null.
CoverImage* CoverAt(engine::Node& from, const std::string& path);

}  // namespace Tessera::Musics
