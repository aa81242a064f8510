#include "platform/desktop/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace engine::desktop {
namespace fs = std::filesystem;

namespace {

fs::path HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  throw std::runtime_error("the home directory is unknown (HOME is not set)");
}

// Per the XDG base-directory rules a relative value is ignored.
fs::path UserDirectory(const char* variable, const char* fallbackBelowHome) {
  fs::path base;
  if (const char* value = std::getenv(variable); value && fs::path(value).is_absolute())
    base = value;
  else
    base = HomeDirectory() / fallbackBelowHome;
  return (base / "tessera").lexically_normal();
}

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

void MakeDirectory(const fs::path& directory) {
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) ThrowErrno("cannot create " + directory.string());
}

}  // namespace

fs::path UserConfigDirectory() { return UserDirectory("XDG_CONFIG_HOME", ".config"); }
fs::path UserCacheDirectory() { return UserDirectory("XDG_CACHE_HOME", ".cache"); }

std::string TemporaryPrefix(const fs::path& path) {
  return (path.parent_path() / ("." + path.filename().string() + ".tmp-")).string();
}

void EnsurePrivateDirectory(const fs::path& directory) {
  // Missing ancestors are made owner-only as well, as the XDG rules ask.
  fs::path partial;
  for (const auto& part : directory.parent_path()) {
    partial /= part;
    if (!fs::exists(partial)) MakeDirectory(partial);
  }
  MakeDirectory(directory);

  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0) ThrowErrno("cannot inspect " + directory.string());
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error(directory.string() + " is not a directory");
  if (info.st_uid != ::geteuid()) throw std::runtime_error(directory.string() + " belongs to another user");
  if ((info.st_mode & 0777) != 0700 && ::chmod(directory.c_str(), 0700) != 0)
    ThrowErrno("cannot make " + directory.string() + " owner-only");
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

}  // namespace engine::desktop
