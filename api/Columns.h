#pragma once
// The columns list: every published column with its files.

#include "api/ContentRecords.h"
#include "api/SectionRequest.h"

#include <vector>

namespace Tessera::Request {

class Columns : public SectionRequest {
 public:
  using Items = std::vector<Data::Request::ColumnListItem>;
  void Fetch(FetchDone<Items> done) const;
};

}  // namespace Tessera::Request
