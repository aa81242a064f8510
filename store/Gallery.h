#pragma once
// The gallery store: the pictures of the last fetch and their missing
// full-size and thumbnail files.

#include "api/Gallery.h"
#include "store/SectionStore.h"

#include <string>
#include <vector>

namespace Tessera::Store {

class Gallery : public SectionStore<Request::Gallery, &ConfigProvider::Env::GalleryListFileName> {
 public:
  // Server paths of the picture's `images` (or `thumbs`) not in the cache, in
  // record order; empty when no picture has that id.
  static std::vector<std::string> IsExistImageFiles(std::string_view id);
  static std::vector<std::string> IsExistThumbFiles(std::string_view id);
};

}  // namespace Tessera::Store
