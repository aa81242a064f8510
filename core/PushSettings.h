#pragma once
// The push layer's settings object. The init chain instantiates its template
// ("Push/PushSettings") under the boot scene's root with the name the push
// layer looks for; from then on the layer may offer a device token.

#include "platform/engine/node.h"

#include <string>

namespace Tessera::Push {

class Settings : public engine::Component {
 public:
  // The notification channel pushed messages are delivered to.
  std::string Channel = "default";
  // Whether a message arriving while the app is in front is shown as well.
  bool ShowWhileActive = false;
};

}  // namespace Tessera::Push
