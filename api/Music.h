#pragma once
// The music catalog request: every album with its songs.

#include "api/MusicRecords.h"
#include "api/RequestBase.h"

namespace Tessera::Request {

class Music : public Base {
 public:
  void Fetch(FetchDone<Data::Request::MusicGroupList> done) const;
};

}  // namespace Tessera::Request
