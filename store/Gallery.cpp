/*
 * Looks up a picture of the last fetch by id and hands its image or thumbnail list to
 * MissingFiles; an unknown id yields an empty list.
 */
#include "store/Gallery.h"

#include "store/StoreSupport.h"

namespace Tessera::Store {

std::vector<std::string> Gallery::IsExistImageFiles(std::string_view id) {
  const auto picture = GetDataById(id);
  return picture ? MissingFiles(picture->images) : std::vector<std::string>{};
}

std::vector<std::string> Gallery::IsExistThumbFiles(std::string_view id) {
  const auto picture = GetDataById(id);
  return picture ? MissingFiles(picture->thumbs) : std::vector<std::string>{};
}

}  // namespace Tessera::Store
