#pragma once
// The system share sheet: a text, a link and the path of an image to share.

#include "platform/service.h"

#include <string_view>

namespace engine {

class ShareSheet : public Service<ShareSheet> {
 public:
  virtual void Share(std::string_view text, std::string_view link, std::string_view imagePath) = 0;
};

}  // namespace engine
