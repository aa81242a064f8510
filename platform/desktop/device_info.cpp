#include "platform/desktop/device_info.h"

namespace engine {

DesktopDeviceInfo::DesktopDeviceInfo(std::filesystem::path directory)
    : _directory(std::filesystem::absolute(directory).lexically_normal()) {
  // "/a/b/" normalises to "/a/b/" with an empty last part; the contract has no trailing "/".
  if (!_directory.has_filename() && _directory.has_parent_path() && _directory != _directory.root_path())
    _directory = _directory.parent_path();
}

std::string DesktopDeviceInfo::GetCacheDir(Activity*) {
  desktop::EnsurePrivateDirectory(_directory);
  return _directory.string();
}

}  // namespace engine
