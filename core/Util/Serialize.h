#pragma once
// Serialised tables: a list of pairs filled from scene data and a dictionary
// built from it on first use.

#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Tessera::Util::Serialize {

template <typename TKey, typename TValue>
struct KeyAndValue {
  TKey Key{};
  TValue Value{};
  KeyAndValue() = default;
  KeyAndValue(TKey key, TValue value) : Key(std::move(key)), Value(std::move(value)) {}
  explicit KeyAndValue(const std::pair<TKey, TValue>& pair) : Key(pair.first), Value(pair.second) {}
};

template <typename TKey, typename TValue, typename TPair = KeyAndValue<TKey, TValue>>
class TableBase {
 public:
  std::vector<TPair>& GetList() { return list_; }

  // Built on the first call, in list order (a duplicate key is an error), and
  // kept: later changes to the list do not show.
  const std::map<TKey, TValue>& GetTable() {
    if (!table_) {
      std::map<TKey, TValue> table;
      for (auto& pair : list_)
        if (!table.emplace(pair.Key, pair.Value).second)
          throw std::invalid_argument("TableBase: an item with the same key has already been added");
      table_ = std::move(table);
    }
    return *table_;
  }

 private:
  std::vector<TPair> list_;
  std::optional<std::map<TKey, TValue>> table_;
};

}  // namespace Tessera::Util::Serialize
