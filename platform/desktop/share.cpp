#include "platform/desktop/share.h"

#include "platform/log.h"

namespace engine {

// What would be shared is left out of the log: a link may carry a key.
void DesktopShareSheet::Share(std::string_view, std::string_view, std::string_view) {
  log::Info("Share: sharing is not available on the desktop");
}

}  // namespace engine
