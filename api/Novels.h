#pragma once
// The novels list: the chapters with their episodes and the episodes' files.

#include "api/ContentRecords.h"
#include "api/SectionRequest.h"

#include <vector>

namespace Tessera::Request {

class Novels : public SectionRequest {
 public:
  using Items = std::vector<Data::Request::NovelsListItem>;
  void Fetch(FetchDone<Items> done) const;
};

}  // namespace Tessera::Request
