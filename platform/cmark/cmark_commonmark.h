#pragma once
// CommonMark on libcmark, the reference implementation.

#include "platform/commonmark.h"

namespace engine {

class CmarkCommonMark final : public CommonMark {
 public:
  std::unique_ptr<commonmark::Document> Parse(std::string_view text) const override;
};

}  // namespace engine
