/*
 * Finds an article by id and lets MissingFiles pick its uncached files, none when unknown.
 */
#include "store/News.h"

#include "store/StoreSupport.h"

namespace Tessera::Store {

std::vector<std::string> News::IsExistFiles(std::string_view id) {
  const auto article = GetDataById(id);
  return article ? MissingFiles(article->files) : std::vector<std::string>{};
}

}  // namespace Tessera::Store
