/*
 * Declares the request whose completion receives the events as a vector of EventsListItem records.
 */
#pragma once
// The events list.

#include "api/ContentRecords.h"
#include "api/SectionRequest.h"

#include <vector>

namespace Tessera::Request {

class Events : public SectionRequest {
 public:
  using Items = std::vector<Data::Request::EventsListItem>;
  void Fetch(FetchDone<Items> done) const;
};

}  // namespace Tessera::Request
