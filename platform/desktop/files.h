#pragma once
// File-system helpers shared by the desktop services: the per-user XDG
// directories (atomic writes are platform/files.h).

#include <filesystem>

namespace engine::desktop {

// $XDG_CONFIG_HOME/tessera, or ~/.config/tessera. Not created.
std::filesystem::path UserConfigDirectory();
// $XDG_CACHE_HOME/tessera, or ~/.cache/tessera. Not created.
std::filesystem::path UserCacheDirectory();
// The user's pictures folder as the XDG user directories name it: the
// XDG_PICTURES_DIR line of user-dirs.dirs (in $XDG_CONFIG_HOME, or
// ~/.config), else that variable of the environment, else ~/Pictures. Not created.
std::filesystem::path UserPicturesDirectory();

// Creates `directory` (and missing parents) owner-only (0700). An existing one
// must be a real directory owned by this user; it is narrowed to 0700.
// Throws std::runtime_error when that cannot be had.
void EnsurePrivateDirectory(const std::filesystem::path& directory);

}  // namespace engine::desktop
