#pragma once
// The device-info plug-in: where the platform wants the app's cache files.

#include "platform/service.h"

#include <string>

namespace engine {

// The platform's current activity, opaque to the app; there is none on the desktop.
struct Activity;

class DeviceInfo : public Service<DeviceInfo> {
 public:
  // The absolute path of a writable cache directory, without a trailing "/".
  virtual std::string GetCacheDir(Activity* activity) = 0;
};

}  // namespace engine
