#pragma once
// The columns store: the columns of the last fetch and their missing files.

#include "api/Columns.h"
#include "store/SectionStore.h"

#include <string>
#include <vector>

namespace Tessera::Store {

class Columns : public SectionStore<Request::Columns, &ConfigProvider::Env::ColumnsListFileName> {
 public:
  // Server paths of the column's files that are not in the cache, in record
  // order; empty when no column has that id.
  static std::vector<std::string> IsExistFiles(std::string_view id);
};

}  // namespace Tessera::Store
