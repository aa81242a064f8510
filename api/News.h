#pragma once
// The news list: every published article with its files.

#include "api/ContentRecords.h"
#include "api/SectionRequest.h"

#include <vector>

namespace Tessera::Request {

class News : public SectionRequest {
 public:
  using Items = std::vector<Data::Request::NewsListItem>;
  void Fetch(FetchDone<Items> done) const;
};

}  // namespace Tessera::Request
