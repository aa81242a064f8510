/*
 * Replaces or creates whole files so that a reader of the target path never meets half-written
 * content. The content goes into a staging file in the target's directory and is flushed, then
 * takes the target's name by rename or link, and finally the directory itself is flushed. Staging
 * names carry the writer's process id, which lets a later sweep tell leftovers of ended processes
 * from files still being written.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace engine::files {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void SyncDirectory(const fs::path& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("cannot open " + directory.string());
  int result = ::fsync(fd);
  ::close(fd);
  if (result != 0) ThrowErrno("cannot flush " + directory.string());
}

// Writes the contents to a fresh file beside `path` and flushes it; returns its path.
fs::path WriteBeside(const fs::path& path, std::string_view contents, mode_t mode) {
  StagingFile staged = CreateStagingFile(path);
  int fd = staged.fd;
  const std::string name = staged.path.string();
  // close() and unlink() may overwrite errno, so the cause is saved before the cleanup and put
  // back for ThrowErrno, which reads it.
  auto fail = [&](const std::string& what) {
    int error = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = error;
    ThrowErrno(what + " " + name);
  };
  if (::fchmod(fd, mode) != 0) fail("cannot set the mode of");
  // write() may take fewer bytes than asked: with 10 bytes and 4 written, the next turn asks for
  // the remaining 6 from offset 4. An interrupted call is simply repeated.
  for (size_t written = 0; written < contents.size();) {
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot write");
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) fail("cannot flush");
  if (::close(fd) != 0) {
    ::unlink(name.c_str());
    ThrowErrno("cannot close " + name);
  }
  return staged.path;
}

// The writer's process id a staging name records: 0 when it records none,
// nullopt when the name is not of a staging form at all.
std::optional<pid_t> StagingWriter(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  for (std::string_view marker : {std::string_view(".tmp-"), std::string_view(".part-")}) {
    // The last marker counts, because the target's own name may contain one:
    // ".a.tmp-b.tmp-42-x1y2z3" leaves the tail "42-x1y2z3" and so process 42.
    size_t at = name.rfind(marker);
    if (at == std::string_view::npos || at == 0) continue;
    std::string_view tail = name.substr(at + marker.size());
    pid_t pid = 0;
    auto [end, error] = std::from_chars(tail.data(), tail.data() + tail.size(), pid);
    // The number must be followed by a dash. ".a.tmp-42" ends right after its digits and so
    // records no writer; the end is tested before *end is read.
    bool recorded = error == std::errc() && pid > 0 && end != tail.data() + tail.size() && *end == '-';
    return recorded ? pid : 0;
  }
  return std::nullopt;
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs to
// another user. A pid of 0 counts as not running, so a staging name without a recorded writer is
// abandoned.
bool IsRunning(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

std::string TemporaryPrefix(const fs::path& path) {
  return (path.parent_path() / ("." + path.filename().string() + ".tmp-")).string();
}

StagingFile CreateStagingFile(const fs::path& path) {
  // Staying in the target's directory keeps both names on one file system, which rename() and
  // link() require. mkostemp() fills in the six X in place, hence the mutable string.
  std::string name = TemporaryPrefix(path) + std::to_string(::getpid()) + "-XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) ThrowErrno("cannot create a file beside " + path.string());
  return {fd, name};
}

bool IsAbandonedStagingName(std::string_view fileName) {
  std::optional<pid_t> writer = StagingWriter(fileName);
  return writer && !IsRunning(*writer);
}

std::size_t RemoveAbandonedStagingFiles(const fs::path& directory) {
  // Collected first: removing entries while a directory is read may skip others.
  std::vector<fs::path> abandoned;
  std::error_code error;
  // An error ends the walk without throwing; what was collected until then is still removed.
  for (fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) continue;
    if (IsAbandonedStagingName(it->path().filename().string())) abandoned.push_back(it->path());
  }
  std::size_t removed = 0;
  for (const auto& file : abandoned) {
    std::error_code ignored;
    if (fs::remove(file, ignored)) ++removed;
  }
  return removed;
}

void ReplaceFileAtomically(const fs::path& path, std::string_view contents, mode_t mode) {
  fs::path temporary = WriteBeside(path, contents, mode);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    ThrowErrno("cannot replace " + path.string());
  }
  SyncDirectory(path.parent_path());
}

bool CreateFileAtomically(const fs::path& path, std::string_view contents, mode_t mode) {
  fs::path temporary = WriteBeside(path, contents, mode);
  // link() unlike rename() refuses to replace, so two first starts agree on one file.
  int result = ::link(temporary.c_str(), path.c_str());
  // Saved before unlink() can change it. On success the content lives on under the target's name,
  // so the staging name goes in both cases.
  int error = errno;
  ::unlink(temporary.c_str());
  if (result != 0 && error == EEXIST) return false;
  errno = error;
  if (result != 0) ThrowErrno("cannot create " + path.string());
  SyncDirectory(path.parent_path());
  return true;
}

}  // namespace engine::files
