#pragma once
// The movie catalog request: every movie with its pictures and video files.

#include "api/MovieRecords.h"
#include "api/RequestBase.h"

#include <vector>

namespace Tessera::Request {

class Movie : public Base {
 public:
  using MovieItems = std::vector<Data::Request::MovieListItem>;
  void Fetch(FetchDone<MovieItems> done) const;
};

}  // namespace Tessera::Request
