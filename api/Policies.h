#pragma once
// The policies list: where the privacy and service texts lie on the server.

#include "api/ContentRecords.h"
#include "api/SectionRequest.h"

#include <vector>

namespace Tessera::Request {

class Policies : public SectionRequest {
 public:
  using Items = std::vector<Data::Request::PoliciesListItem>;
  void Fetch(FetchDone<Items> done) const;
};

}  // namespace Tessera::Request
