#include "platform/desktop/files.h"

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

void MakeDirectory(const fs::path& directory) {
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) ThrowErrno("cannot create " + directory.string());
}

}  // namespace

fs::path UserConfigDirectory() { return UserDirectory("XDG_CONFIG_HOME", ".config"); }
fs::path UserCacheDirectory() { return UserDirectory("XDG_CACHE_HOME", ".cache"); }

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

}  // namespace engine::desktop
