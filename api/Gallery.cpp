/*
 * Fetches the gallery list by passing its path and completion to the inherited FetchChecked.
 */
#include "api/Gallery.h"

namespace Tessera::Request {

void Gallery::Fetch(FetchDone<Items> done) const {
  engine::log::Info("Tessera.Request.Gallery.Fetch開始");
  FetchChecked<Items>({.path = "/gallery"}, std::move(done));
}

}  // namespace Tessera::Request
