/*
 * Fetches the movie catalog through Base::Fetch; the request, access token included, is built
 * before the status check runs.
 */
#include "api/Movie.h"

namespace Tessera::Request {

void Movie::Fetch(FetchDone<MovieItems> done) const {
  engine::log::Info("Tessera.Request.Movie.Fetch開始");
  auto request = ContentRequest(engine::http::Method::Get, "/movies");
  engine::log::Info("url " + engine::log::WithoutQuery(request.url));
  Base::Fetch<MovieItems>(std::move(request), {}, std::move(done));
}

}  // namespace Tessera::Request
