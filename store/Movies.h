#pragma once
// The movie catalog: the movies of the last fetch, lookups by id and the
// movies' missing pictures and video files.

#include "api/Movie.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessera::Store {

class Movies {
 public:
  using Done = Request::Base::Done;
  using MovieItems = Request::Movie::MovieItems;

  // As the music catalog: always asks; null list on failure, success while
  // the section list file exists.
  static void FetchData(Done done);
  static bool HasData();
  static const std::shared_ptr<MovieItems>& GetData() { return data; }

  // The first movie whose id text is exactly `id` ("07" does not find "7");
  // null when there is none. The movie keeps its list alive, so a later fetch
  // does not pull it away.
  static std::shared_ptr<const Data::Request::MovieListItem> GetDataById(const std::string& id);

  static std::vector<std::string> IsExistImageFiles(const std::string& id);
  static std::vector<std::string> IsExistMovieFiles(const std::string& id);

  static void Reset() { data.reset(); }

 private:
  static inline std::shared_ptr<MovieItems> data;
};

}  // namespace Tessera::Store
