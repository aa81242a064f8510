/*
 * Fetches the columns list by passing its path, log options and completion to the inherited
 * FetchChecked.
 */
#include "api/Columns.h"

namespace Tessera::Request {

void Columns::Fetch(FetchDone<Items> done) const {
  engine::log::Info("Tessera.Request.Columns.Fetch開始");
  FetchChecked<Items>({.path = "/columns", .logTokenPath = true, .answerLog = {.logUrl = true}}, std::move(done));
}

}  // namespace Tessera::Request
