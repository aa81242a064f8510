#pragma once
// The tickets list, and the one-time access key that opens a ticket's
// application page.

#include "api/ContentRecords.h"
#include "api/SectionRequest.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessera::Request {

class Ticket : public SectionRequest {
 public:
  using Items = std::vector<Data::Request::TicketListItem>;
  void Fetch(FetchDone<Items> done) const;

  // POST tickets/access_key with `ticket_id`. The payload is the answer's
  // `key`; an answer without one is a success with a null key. The answer
  // body is never logged: it is the key.
  void FetchAccessKey(int ticketId, FetchDone<std::string> done) const;

 private:
  // Success with the key (null when the answer has none), or nullopt when the
  // body is not an access-key object.
  static std::optional<std::shared_ptr<std::string>> ReadAccessKey(const std::string& body);
};

}  // namespace Tessera::Request
