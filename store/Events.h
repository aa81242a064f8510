#pragma once
// The events store: the events of the last fetch. While the device is
// offline it does not ask the server and keeps the list it has.

#include "api/Events.h"
#include "store/SectionStore.h"

namespace Tessera::Store {

class Events
    : public SectionStore<Request::Events, &ConfigProvider::Env::EventsListFileName, WhenOffline::NeedOnline> {};

}  // namespace Tessera::Store
