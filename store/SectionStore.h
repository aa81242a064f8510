#pragma once
// The store of one section: the list of the last fetch in memory, lookups by
// id, and the section list file whose presence turns a failed fetch into a
// reported success. Each section's store derives from SectionStore and adds
// its missing-file checks.

#include "api/RequestBase.h"
#include "core/App.h"
#include "core/ConfigProvider.h"
#include "platform/log.h"
#include "store/FileManager.h"
#include "store/StoreSupport.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Tessera::Store {

// Whether a fetch while the device is offline still asks the server, or
// answers NeedOnline at once and keeps the list it has.
enum class WhenOffline { AskServer, NeedOnline };

template <typename SectionRequest, std::string ConfigProvider::Env::*ListFileName,
          WhenOffline offline = WhenOffline::AskServer>
class SectionStore {
 public:
  using Done = Request::Base::Done;
  using Items = typename SectionRequest::Items;
  using Item = typename Items::value_type;

  // Replaces the list with the server's answer (null when the fetch fails);
  // `done` is called exactly once.
  static void FetchData(Done done) {
    engine::log::Info("_fetchData開始");
    if (offline == WhenOffline::NeedOnline && !App::IsOnline()) {
      engine::log::Info("オフライン処理");
      if (done) done(false, Request::Base::FaildReason::NeedOnline, nullptr);
      return;
    }
    engine::log::Info("オンライン処理");
    request.Fetch(KeepLastFetch<decltype(data), Items>(data, ListFileName, std::move(done)));
  }

  // Whether the section list file is in the cache root (its content is never read).
  static bool HasData() { return SectionListFileExists(ConfigProvider::env().*ListFileName); }

  // The list of the last fetch, in the server's order; null before the first
  // fetch and after a failed one.
  static std::shared_ptr<const Items> GetData() { return data; }

  // The first item whose id is `id` read as a decimal number; null when there
  // is none. The item keeps its list alive, so a later fetch does not pull it away.
  static std::shared_ptr<const Item> GetDataById(std::string_view id) {
    const auto wanted = DecimalId(id);
    if (!data || !wanted) return nullptr;
    auto found = std::find_if(data->begin(), data->end(), [&](const Item& item) { return item.id == *wanted; });
    return found == data->end() ? nullptr : std::shared_ptr<const Item>(data, &*found);
  }

  // Forgets the list (tests).
  static void Reset() { data.reset(); }

 private:
  static inline const SectionRequest request{};
  static inline std::shared_ptr<const Items> data;
};

}  // namespace Tessera::Store
