/*
 * Each public check hands a pointer to one path member to a shared routine, which wraps that path
 * of the first list item in a record and lets MissingFiles look it up in the cache.
 */
#include "store/Policies.h"

#include "store/StoreSupport.h"

namespace Tessera::Store {

std::vector<std::string> Policies::IsExistPrivacyFiles() {
  return MissingPolicyFile(&Data::Request::PoliciesListItem::privacy_filepath);
}

std::vector<std::string> Policies::IsExistServiceFiles() {
  return MissingPolicyFile(&Data::Request::PoliciesListItem::service_filepath);
}

std::vector<std::string> Policies::MissingPolicyFile(std::string Data::Request::PoliciesListItem::*filepath) {
  const auto list = GetData();
  // The list is null before the first fetch and after a failed one, so front() needs both tests.
  if (!list || list->empty()) return {};
  const std::string& path = list->front().*filepath;
  if (path.empty()) return {};
  return MissingFiles(std::vector<Data::Request::FileRecord>{{.filepath = path}});
}

}  // namespace Tessera::Store
