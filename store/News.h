#pragma once
// The news store: the articles of the last fetch and their missing files.

#include "api/News.h"
#include "store/SectionStore.h"

#include <string>
#include <vector>

namespace Tessera::Store {

class News : public SectionStore<Request::News, &ConfigProvider::Env::NewsListFileName> {
 public:
  // Server paths of the article's files that are not in the cache, in record
  // order; empty when no article has that id.
  static std::vector<std::string> IsExistFiles(std::string_view id);
};

}  // namespace Tessera::Store
