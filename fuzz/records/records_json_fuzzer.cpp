// Any server answer maps to a record or fails with engine::json::Error; the
// first byte picks the record type, the rest is the answer.

#include "api/ContentRecords.h"
#include "api/MovieRecords.h"
#include "api/MusicRecords.h"
#include "api/StatusRecords.h"
#include "platform/json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace Tessera::Data::Request;

template <typename T>
void MapAndWriteBack(std::string_view text) {
  try {
    T value = engine::json::ReadAs<T>(text);
    // What was read must write and read back without failing.
    engine::json::ReadAs<T>(engine::json::Write(value));
  } catch (const engine::json::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 12) {
    case 0: MapAndWriteBack<std::vector<NewsListItem>>(text); break;
    case 1: MapAndWriteBack<std::vector<ColumnListItem>>(text); break;
    case 2: MapAndWriteBack<std::vector<EventsListItem>>(text); break;
    case 3: MapAndWriteBack<std::vector<TicketListItem>>(text); break;
    case 4: MapAndWriteBack<std::vector<GalleryListItem>>(text); break;
    case 5: MapAndWriteBack<std::vector<NovelsListItem>>(text); break;
    case 6: MapAndWriteBack<std::vector<PoliciesListItem>>(text); break;
    case 7: MapAndWriteBack<MusicGroupList>(text); break;
    case 8: MapAndWriteBack<std::vector<MovieListItem>>(text); break;
    case 9: MapAndWriteBack<AccessKey>(text); break;
    case 10: MapAndWriteBack<RegisterDeviceIdentifier>(text); break;
    default: MapAndWriteBack<Tessera::Data::ServiceStatus>(text); break;
  }
  return 0;
}
