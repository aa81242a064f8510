#include "store/Movies.h"

#include "core/ConfigProvider.h"
#include "platform/log.h"
#include "store/FileManager.h"
#include "store/Musics.h"

#include <algorithm>

namespace Tessera::Store {

void Movies::FetchData(Done done) {
  engine::log::Info("_fetchData開始");
  engine::log::Info("オンライン処理");
  Request::Movie().Fetch([done = std::move(done)](bool result, Request::Base::Reason reason,
                                                  Request::Base::ErrorInfo info, std::shared_ptr<MovieItems> list) {
    data = std::move(list);
    if (!result && HasData()) {
      engine::log::Info("データ取得に失敗したが、ローカルデータがある場合");
      result = true;
    } else {
      engine::log::Info("データ取得処理終了");
    }
    if (done) done(result, reason, std::move(info));
  });
}

bool Movies::HasData() {
  std::error_code error;
  return std::filesystem::exists(File::Manager::CacheDirectoryPath() + ConfigProvider::env().MoviesListFileName,
                                 error);
}

const Data::Request::MovieListItem* Movies::GetDataById(const std::string& id) {
  if (!data) return nullptr;
  auto found = std::find_if(data->begin(), data->end(), [&](const auto& movie) { return movie.id == id; });
  return found == data->end() ? nullptr : &*found;
}

std::vector<std::string> Movies::IsExistImageFiles(const std::string& id) {
  const auto* movie = GetDataById(id);
  return movie ? MissingFiles(movie->files) : std::vector<std::string>{};
}

std::vector<std::string> Movies::IsExistMovieFiles(const std::string& id) {
  const auto* movie = GetDataById(id);
  return movie ? MissingFiles(movie->items) : std::vector<std::string>{};
}

}  // namespace Tessera::Store
