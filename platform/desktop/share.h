#pragma once
// The desktop has no share sheet: sharing only says so in the log.

#include "platform/share.h"

namespace engine {

class DesktopShareSheet final : public ShareSheet {
 public:
  void Share(std::string_view text, std::string_view link, std::string_view imagePath) override;
};

}  // namespace engine
