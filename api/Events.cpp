/*
 * Fetches the events list by passing its path and completion to the inherited FetchChecked.
 */
#include "api/Events.h"

namespace Tessera::Request {

void Events::Fetch(FetchDone<Items> done) const {
  engine::log::Info("Tessera.Request.Events.Fetch開始");
  FetchChecked<Items>({.path = "/events"}, std::move(done));
}

}  // namespace Tessera::Request
