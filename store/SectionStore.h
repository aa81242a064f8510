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

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Tessera::Store {

// Whether a fetch while the device is offline still asks the server, or
// answers NeedOnline at once and keeps the list it has.
enum class WhenOffline { AskServer, NeedOnline };

// "07" gives 7; text that is not a whole decimal number gives nothing.
inline std::optional<int> DecimalId(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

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
    request.Fetch([done = std::move(done)](bool result, Request::Base::Reason reason, Request::Base::ErrorInfo info,
                                           std::shared_ptr<Items> list) {
      data = std::move(list);
      if (!result && HasData()) {
        engine::log::Info("データ取得に失敗したが、ローカルデータがある場合");
        result = true;
      } else {
        engine::log::Info("データ取得処理終了");
      }
      if (done) done(result, reason, std::move(info));
    });
  }

  // Whether the section list file is in the cache root (its content is never read).
  static bool HasData() {
    const std::string& name = ConfigProvider::env().*ListFileName;
    std::error_code error;
    return !name.empty() && std::filesystem::is_regular_file(File::Manager::CacheDirectoryPath() + name, error);
  }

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
