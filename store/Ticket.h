#pragma once
// The tickets store: the ticket offers of the last fetch.

#include "api/Ticket.h"
#include "store/SectionStore.h"

namespace Tessera::Store {

class Ticket : public SectionStore<Request::Ticket, &ConfigProvider::Env::TicketsListFileName> {};

}  // namespace Tessera::Store
