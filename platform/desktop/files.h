#pragma once
// File-system helpers shared by the desktop services: the per-user XDG
// directories and writes that replace a file atomically.

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace engine::desktop {

// $XDG_CONFIG_HOME/tessera, or ~/.config/tessera. Not created.
std::filesystem::path UserConfigDirectory();
// $XDG_CACHE_HOME/tessera, or ~/.cache/tessera. Not created.
std::filesystem::path UserCacheDirectory();

// Creates `directory` (and missing parents) owner-only (0700). An existing one
// must be a real directory owned by this user; it is narrowed to 0700.
// Throws std::runtime_error when that cannot be had.
void EnsurePrivateDirectory(const std::filesystem::path& directory);

// Writes `contents` beside `path`, flushes it to disk and renames it over
// `path`, so a reader sees the old or the new file, never a part. The new file
// has permission `mode`. `path` is absolute. Throws std::system_error on
// failure, leaving `path` as it was.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode = 0600);

// As ReplaceFileAtomically, but only when `path` does not exist yet; returns
// false (and writes nothing) when it does.
bool CreateFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode = 0600);

// Prefix of the names of the files ReplaceFileAtomically writes beside `path`
// before renaming them; leftovers of a killed writer can be recognised by it.
std::string TemporaryPrefix(const std::filesystem::path& path);

}  // namespace engine::desktop
