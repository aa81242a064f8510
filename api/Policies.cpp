/*
 * Fetches the policies list by passing its path and completion to the inherited FetchChecked.
 */
#include "api/Policies.h"

namespace Tessera::Request {

void Policies::Fetch(FetchDone<Items> done) const {
  engine::log::Info("Tessera.Request.Policies.Fetch開始");
  FetchChecked<Items>({.path = "/policies"}, std::move(done));
}

}  // namespace Tessera::Request
