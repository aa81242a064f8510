/*
 * Fetches the news list by passing its path, log options and completion to the inherited
 * FetchChecked.
 */
#include "api/News.h"

namespace Tessera::Request {

void News::Fetch(FetchDone<Items> done) const {
  engine::log::Info("Tessera.Request.News.Fetch開始");
  FetchChecked<Items>({.path = "/news", .logTokenPath = true, .answerLog = {.logUrl = true}}, std::move(done));
}

}  // namespace Tessera::Request
