#pragma once
// Files written so that a reader, after a crash or a power cut too, sees the
// old or the new contents and never a part: the contents go to a fresh file
// beside the target, are flushed to the disk and renamed over it, and the
// directory is flushed after.
//
// Every file written beside its target before the rename (here and by the
// HTTP client's downloads) is a staging file named
// "." + target name + ".tmp-" + writer's process id + "-" + a unique tail, so
// the leftovers of a killed writer can be told from a running writer's files.

#include <cstddef>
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

// Prefix shared by the names of every staging file of `path`, whichever
// process writes it: its directory + "." + its name + ".tmp-".
std::string TemporaryPrefix(const std::filesystem::path& path);

// A new, empty, owner-only staging file beside `path`, open for writing
// (close-on-exec). Throws std::system_error when it cannot be made.
struct StagingFile {
  int fd = -1;
  std::filesystem::path path;
};
StagingFile CreateStagingFile(const std::filesystem::path& path);

// Whether a file name is a staging file's whose writer is no longer running.
// Earlier builds staged under ".part-" as well as ".tmp-" names, and some
// without the writer's id; those are recognised too, and one that records no
// writer counts as abandoned.
bool IsAbandonedStagingName(std::string_view fileName);

// Removes every abandoned staging file below `directory` (symbolic links to
// directories are not followed); returns how many were removed.
std::size_t RemoveAbandonedStagingFiles(const std::filesystem::path& directory);

}  // namespace engine::files
