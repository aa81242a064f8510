/*
 * Finds the per-user directories and makes them private. Each lookup prefers an absolute path from
 * the environment and falls back to a place below the home directory; the pictures folder is first
 * looked up in the user-dirs.dirs file. Lookups only compute paths, so a caller that wants to
 * write has to pass the result to EnsurePrivateDirectory first.
 */
#include "platform/desktop/files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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
  // getpwuid_r also returns 0 when the user has no entry, so found is tested too. pw_dir points
  // into buffer and is copied into the returned path before buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  throw std::runtime_error("the home directory is unknown (HOME is not set)");
}

// Per the XDG base-directory rules a relative value is ignored.
fs::path BaseDirectory(const char* variable, const char* fallbackBelowHome) {
  if (const char* value = std::getenv(variable); value && fs::path(value).is_absolute()) return value;
  return HomeDirectory() / fallbackBelowHome;
}

fs::path UserDirectory(const char* variable, const char* fallbackBelowHome) {
  return (BaseDirectory(variable, fallbackBelowHome) / "tessera").lexically_normal();
}

// A user-dirs.dirs value: "$HOME/..." or an absolute path, in double quotes;
// nullopt for anything else.
std::optional<fs::path> UserDirsValue(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  constexpr std::string_view kHome = "$HOME";
  // The character after the name must end it, so "$HOMEWORK/x" is not taken for "$HOME". With a
  // home of /home/u, "$HOME/Pictures" leaves "/Pictures"; relative_path drops its slash, as
  // appending an absolute path would replace the home directory.
  if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/'))
    return (HomeDirectory() / fs::path(value.substr(kHome.size())).relative_path()).lexically_normal();
  if (fs::path(value).is_absolute()) return fs::path(value).lexically_normal();
  return std::nullopt;
}

// The file is a shell fragment that is sourced: the last line of a name counts.
std::optional<fs::path> PicturesDirectoryOfUserDirs() {
  std::ifstream in(BaseDirectory("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
  std::optional<fs::path> found;
  // A file that cannot be opened yields no lines, and the result stays nullopt.
  for (std::string line; std::getline(in, line);) {
    std::string_view entry = line;
    // On a blank line the search gives npos, which min turns into the whole length.
    entry.remove_prefix(std::min(entry.size(), entry.find_first_not_of(" \t")));
    if (!entry.starts_with(kKey)) continue;
    entry.remove_prefix(kKey.size());
    // If nothing but blanks follows the key, npos + 1 wraps to 0 and the entry becomes empty.
    entry = entry.substr(0, entry.find_last_not_of(" \t\r") + 1);
    // Assigned even when the value is not usable, so a bad last line also cancels an earlier good
    // one.
    found = UserDirsValue(entry);
  }
  return found;
}

// system_error derives from runtime_error, so callers need to catch only the latter.
[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// EEXIST is accepted because another process may create the directory first; what stands there is
// not examined here.
void MakeDirectory(const fs::path& directory) {
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) ThrowErrno("cannot create " + directory.string());
}

}  // namespace

fs::path UserConfigDirectory() { return UserDirectory("XDG_CONFIG_HOME", ".config"); }
fs::path UserCacheDirectory() { return UserDirectory("XDG_CACHE_HOME", ".cache"); }

fs::path UserPicturesDirectory() {
  if (auto listed = PicturesDirectoryOfUserDirs()) return *listed;
  if (const char* value = std::getenv("XDG_PICTURES_DIR"); value && fs::path(value).is_absolute())
    return fs::path(value).lexically_normal();
  return HomeDirectory() / "Pictures";
}

void EnsurePrivateDirectory(const fs::path& directory) {
  // Missing ancestors are made owner-only as well, as the XDG rules ask.
  fs::path partial;
  // For /home/u/.cache/tessera this visits /, /home, /home/u and /home/u/.cache. Ancestors that
  // exist keep their mode and owner.
  for (const auto& part : directory.parent_path()) {
    partial /= part;
    if (!fs::exists(partial)) MakeDirectory(partial);
  }
  MakeDirectory(directory);

  struct stat info {};
  // lstat does not follow links, so a symbolic link in this place fails the directory test even if
  // it leads to a directory.
  if (::lstat(directory.c_str(), &info) != 0) ThrowErrno("cannot inspect " + directory.string());
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error(directory.string() + " is not a directory");
  if (info.st_uid != ::geteuid()) throw std::runtime_error(directory.string() + " belongs to another user");
  if ((info.st_mode & 0777) != 0700 && ::chmod(directory.c_str(), 0700) != 0)
    ThrowErrno("cannot make " + directory.string() + " owner-only");
}

}  // namespace engine::desktop
