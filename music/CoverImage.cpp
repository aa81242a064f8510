/*
 * Shows one picture at a time on the node's image, fetched in up to two stages: a download, then a
 * background read into a separate loader node. Update polls the loader and moves the finished
 * sprite across. Each new picture starts with Clear, which raises request_ to disown a pending
 * download and destroys the loader to disown a pending read.
 */
#include "music/CoverImage.h"

#include "music/Rows.h"
#include "platform/engine/registry.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "store/FileManager.h"
#include "store/Musics.h"

#include <filesystem>

namespace Tessera::Musics {

void CoverImage::Awake() {
  target_ = node().GetComponent<engine::Image>();
  if (!target_) engine::log::Error("\"{}\" has no Image to show a cover on", node().Path());
  else emptyColor_ = target_->color;
}

void CoverImage::ShowAlbum(const Data::Request::MusicGroup& album) {
  // The same album again keeps its picture (or the request for it).
  if (album.id == albumId_ && (inFlight_ || (target_ && target_->sprite))) return;
  Clear();
  albumId_ = album.id;
  if (album.files->empty()) {
    engine::log::Info("GroupNode file none");
    return;
  }
  // Taken after Clear has raised the counter. If this is 1 and another request makes request_ 2,
  // the download's callback finds 1 != 2 and leaves the newer picture alone. The path and id are
  // copied because `album` is a reference that may be gone by then.
  const int request = request_;
  const std::string filepath = album.files->front().filepath;
  const int albumId = album.id;
  // Set before the call, since a callback run within it clears the flag and must not be overruled
  // afterwards.
  inFlight_ = true;
  File::Manager::DownloadFiles(Store::Musics::IsExistGroupFiles(std::to_string(albumId)),
                               Guard([this, request, albumId, filepath] {
                                 engine::log::Info("ファイルダウンロード処理完了：id {}", albumId);
                                 if (request != request_) return;
                                 inFlight_ = false;
                                 // With no local copy the image stays empty and inFlight_ stays
                                 // false, so asking for the same album again tries once more.
                                 if (auto local = File::Manager::LocalPath(filepath)) Load(local->string());
                               }));
}

void CoverImage::ShowCacheFile(const std::string& relativePath, const std::string& fallback) {
  Clear();
  const std::string cached = File::Manager::CacheDirectoryPath() + relativePath;
  std::error_code error;
  if (std::filesystem::is_regular_file(cached, error))
    Load(cached);
  else
    Load((engine::resources::Root() / fallback).string());
}

void CoverImage::Clear() {
  ++request_;
  albumId_ = 0;
  EndRequest();
  ShowEmpty();
}

void CoverImage::Load(const std::string& localPath) {
  EndRequest();
  inFlight_ = true;
  // A separate node lets target_ keep its empty look until the picture is ready.
  loader_ = std::make_unique<engine::Node>("CoverLoader");
  loaderImage_ = &loader_->AddComponent<engine::Image>();
  SetImage(loaderImage_, localPath);
}

void CoverImage::EndRequest() {
  inFlight_ = false;
  loaderImage_ = nullptr;
  loader_.reset();  // a read still under way finds its image gone and is dropped
}

void CoverImage::ShowEmpty() {
  if (!target_) return;
  target_->sprite.reset();
  target_->color = emptyColor_;
}

void CoverImage::Update(float) {
  if (!loaderImage_ || !loaderImage_->sprite || !target_) return;
  target_->sprite = std::move(loaderImage_->sprite);
  target_->preserveAspect = true;
  // White leaves the picture's own colours unchanged; the colour saved in Awake would tint it, and
  // ShowEmpty puts that one back.
  target_->color = {1, 1, 1, 1};
  EndRequest();
}

CoverImage* CoverAt(engine::Node& from, const std::string& path) {
  engine::Node* node = NodeAt(from, path);
  return node ? node->GetComponent<CoverImage>() : nullptr;
}

ENGINE_REGISTER_COMPONENT(CoverImage, "Musics.CoverImage", );

}  // namespace Tessera::Musics
