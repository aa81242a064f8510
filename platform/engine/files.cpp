#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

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
  std::string name = TemporaryPrefix(path) + "XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) ThrowErrno("cannot create a file beside " + path.string());
  auto fail = [&](const std::string& what) {
    int error = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = error;
    ThrowErrno(what + " " + name);
  };
  if (::fchmod(fd, mode) != 0) fail("cannot set the mode of");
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
  return name;
}

}  // namespace

std::string TemporaryPrefix(const fs::path& path) {
  return (path.parent_path() / ("." + path.filename().string() + ".tmp-")).string();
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
  int error = errno;
  ::unlink(temporary.c_str());
  if (result != 0 && error == EEXIST) return false;
  errno = error;
  if (result != 0) ThrowErrno("cannot create " + path.string());
  SyncDirectory(path.parent_path());
  return true;
}

}  // namespace engine::files
