/*
 * Looks up a column by its id and returns the files it still lacks.
 */
#include "store/Columns.h"

#include "store/StoreSupport.h"

namespace Tessera::Store {

std::vector<std::string> Columns::IsExistFiles(std::string_view id) {
  const auto column = GetDataById(id);
  return column ? MissingFiles(column->files) : std::vector<std::string>{};
}

}  // namespace Tessera::Store
