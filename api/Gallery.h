#pragma once
// The gallery list: every picture with its full-size and thumbnail files.

#include "api/ContentRecords.h"
#include "api/SectionRequest.h"

#include <vector>

namespace Tessera::Request {

class Gallery : public SectionRequest {
 public:
  using Items = std::vector<Data::Request::GalleryListItem>;
  void Fetch(FetchDone<Items> done) const;
};

}  // namespace Tessera::Request
