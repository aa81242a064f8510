#pragma once
// Files written so that a reader, after a crash or a power cut too, sees the
// old or the new contents and never a part: the contents go to a fresh file
// beside the target, are flushed to the disk and renamed over it, and the
// directory is flushed after.

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace engine::files {

// Replaces `path` (absolute) with `contents`, permission `mode`. Throws
// std::system_error on failure, leaving `path` as it was unless only the
// final flush of the directory failed.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode = 0600);

// As ReplaceFileAtomically, but only when `path` does not exist yet; returns
// false (and writes nothing) when it does.
bool CreateFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode = 0600);

// Prefix of the names of the files written beside `path` before the rename;
// leftovers of a killed writer can be recognised by it.
std::string TemporaryPrefix(const std::filesystem::path& path);

}  // namespace engine::files
