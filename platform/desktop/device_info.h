#pragma once
// The desktop's device-info plug-in: the per-user cache directory.

#include "platform/desktop/files.h"
#include "platform/device_info.h"

#include <filesystem>

namespace engine {

class DesktopDeviceInfo final : public DeviceInfo {
 public:
  // `directory` defaults to the user's XDG cache directory; it is created
  // owner-only on each call when missing.
  explicit DesktopDeviceInfo(std::filesystem::path directory = desktop::UserCacheDirectory());

  // Throws std::runtime_error when the directory cannot be made safely.
  std::string GetCacheDir(Activity* activity) override;

 private:
  std::filesystem::path _directory;
};

}  // namespace engine
