/*
 * Fetches the novels list by passing its path and completion to the inherited FetchChecked.
 */
#include "api/Novels.h"

namespace Tessera::Request {

void Novels::Fetch(FetchDone<Items> done) const {
  engine::log::Info("Tessera.Request.Novels.Fetch開始");
  FetchChecked<Items>({.path = "/novels"}, std::move(done));
}

}  // namespace Tessera::Request
