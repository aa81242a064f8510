#pragma once
// The policies store: where the privacy and service texts lie, and whether
// they are in the cache.

#include "api/Policies.h"
#include "store/SectionStore.h"

#include <string>
#include <vector>

namespace Tessera::Store {

class Policies : public SectionStore<Request::Policies, &ConfigProvider::Env::PoliciesListFileName> {
 public:
  // The first item's `privacy_filepath` (`service_filepath`) when its file is
  // not in the cache; empty when it is, when the path is empty or when there
  // is no item.
  static std::vector<std::string> IsExistPrivacyFiles();
  static std::vector<std::string> IsExistServiceFiles();

 private:
  static std::vector<std::string> MissingPolicyFile(std::string Data::Request::PoliciesListItem::*filepath);
};

}  // namespace Tessera::Store
