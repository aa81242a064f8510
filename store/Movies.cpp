/*
 * Asks the server for the movies, keeps the last list in `data` and answers from it: a movie is
 * found by its id text, and its pictures or videos are then checked against the cache.
 */
#include "store/Movies.h"

#include "core/ConfigProvider.h"
#include "platform/log.h"
#include "store/FileManager.h"
#include "store/StoreSupport.h"

#include <algorithm>

namespace Tessera::Store {

void Movies::FetchData(Done done) {
  engine::log::Info("_fetchData開始");
  engine::log::Info("オンライン処理");
  Request::Movie().Fetch(KeepLastFetch<decltype(data), MovieItems>(data, &ConfigProvider::Env::MoviesListFileName,
                                                                   std::move(done)));
}

bool Movies::HasData() { return SectionListFileExists(ConfigProvider::env().MoviesListFileName); }

std::shared_ptr<const Data::Request::MovieListItem> Movies::GetDataById(const std::string& id) {
  if (!data) return nullptr;
  auto found = std::find_if(data->begin(), data->end(), [&](const auto& movie) { return movie.id == id; });
  // The aliasing constructor points at the movie inside the vector but shares ownership of the
  // whole list, so nothing is copied; this relies on the vector not being changed in place.
  return found == data->end() ? nullptr : std::shared_ptr<const Data::Request::MovieListItem>(data, &*found);
}

std::vector<std::string> Movies::IsExistImageFiles(const std::string& id) {
  const auto movie = GetDataById(id);
  return movie ? MissingFiles(movie->files) : std::vector<std::string>{};
}

std::vector<std::string> Movies::IsExistMovieFiles(const std::string& id) {
  const auto movie = GetDataById(id);
  return movie ? MissingFiles(movie->items) : std::vector<std::string>{};
}

}  // namespace Tessera::Store
