#include "movies/MovieFiles.h"

#include "platform/engine/ui/picture.h"
#include "platform/log.h"
#include "store/FileManager.h"
#include "store/Movies.h"

#include <set>

namespace Tessera::Movies {
namespace {

// The raised surface colour, so that the box shows on a row's panel too.
constexpr engine::Color kSurface{0x24 / 255.f, 0x27 / 255.f, 0x3D / 255.f, 1};

void ShowSurfaceBox(engine::Image& target) {
  target.sprite.reset();
  target.color = kSurface;
}

}  // namespace

std::optional<std::filesystem::path> LocalMovieFile(const MovieListItem& item) {
  if (item.items.empty()) return std::nullopt;
  return File::Manager::LocalPath(item.items.front().filepath);
}

bool IsMovieFileOnDisk(const MovieListItem& item) {
  auto path = LocalMovieFile(item);
  std::error_code error;
  return path && std::filesystem::is_regular_file(*path, error);
}

bool OpensOffline(const MovieListItem& item) { return item.downloaded || IsMovieFileOnDisk(item); }

MovieList ScreenList(const std::vector<MovieListItem>* catalog) {
  std::vector<MovieListItem> movies;
  std::set<std::string> ids;
  if (catalog) {
    for (const auto& movie : *catalog) {
      if (ids.insert(movie.id).second)
        movies.push_back(movie);
      else
        engine::log::Warning("movie id {} is listed twice; the first one is shown", movie.id);
    }
  }
  return MovieList(std::move(movies));
}

std::string FirstPicturePath(const MovieListItem& item) {
  return item.files.empty() ? std::string() : item.files.front().filepath;
}

void ShowFirstPicture(engine::Image& target, const MovieListItem& item, std::function<bool()> wanted) {
  ShowSurfaceBox(target);
  if (item.files.empty()) return;
  auto local = File::Manager::LocalPath(item.files.front().filepath);
  if (!local) {
    engine::log::Warning("movie {}: the picture path leaves the cache: {}", item.id, item.files.front().filepath);
    return;
  }
  File::Manager::DownloadFiles(
      Store::Movies::IsExistImageFiles(item.id),
      [target = &target, alive = target.lifetime(), path = *local, wanted = std::move(wanted)] {
        if (alive.expired() || !wanted()) return;
        engine::LoadPicture(*target, engine::PictureSource::File(path), {}, [target, wanted](bool shown) {
          // Runs in the job that put the picture in, before anything is drawn,
          // so the target is alive and a picture wanted no more never shows.
          if (!shown) return;
          if (!wanted()) return ShowSurfaceBox(*target);
          target->preserveAspect = true;
          target->color = {1, 1, 1, 1};
        });
      });
}

std::string ClippedText(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t cut = maxBytes;
  // Back to the first byte of a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

}  // namespace Tessera::Movies
