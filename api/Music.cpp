/*
 * Fetches the music catalog through Base::Fetch; the access token is read before the status check
 * runs.
 */
#include "api/Music.h"

namespace Tessera::Request {

void Music::Fetch(FetchDone<Data::Request::MusicGroupList> done) const {
  engine::log::Info("Tessera.Request.Music.Fetch開始");
  Base::Fetch<Data::Request::MusicGroupList>(ContentRequest(engine::http::Method::Get, "/musics"), {},
                                             std::move(done));
}

}  // namespace Tessera::Request
