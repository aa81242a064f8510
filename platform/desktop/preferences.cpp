/*
 * Keeps string preferences in memory and mirrors them to one JSON file. Construction secures the
 * directory, clears leftovers of interrupted writes and loads the file; a file that cannot be used
 * is renamed out of the way, and the values start empty. Reads are served from the map alone. A
 * change is made on a copy, which replaces the map only after the file has been written, so a
 * failed write leaves both reads and later changes on the old values.
 */
#include "platform/desktop/preferences.h"

#include "platform/files.h"
#include "platform/log.h"

#include <fmt/chrono.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>

namespace engine {
namespace fs = std::filesystem;
using Values = std::map<std::string, std::string, std::less<>>;

namespace {

constexpr const char* kFileName = "preferences.json";

// A killed writer leaves its unfinished file beside ours; it never counts.
void RemoveUnfinishedWrites(const fs::path& file) {
  std::string prefix = fs::path(files::TemporaryPrefix(file)).filename().string();
  std::error_code error;
  // With an error code the iterator does not throw when the directory cannot be opened; the loop
  // then has nothing to visit.
  for (const auto& entry : fs::directory_iterator(file.parent_path(), error)) {
    if (entry.path().filename().string().starts_with(prefix)) fs::remove(entry.path(), error);
  }
}

std::optional<std::string> ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// The stored object, or nullopt when the text is not one made of string values.
std::optional<Values> Parse(const std::string& text) {
  // Without exceptions, bad syntax gives a discarded value, which is not an object. An empty file
  // therefore ends up as nullopt as well.
  auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  Values values;
  for (const auto& [key, value] : document.items()) {
    // One value of another type rejects the whole text: {"a":"1","b":2} gives nullopt, not just
    // "a".
    if (!value.is_string()) return std::nullopt;
    values.emplace(key, value.get<std::string>());
  }
  return values;
}

}  // namespace

DesktopPreferences::DesktopPreferences(fs::path directory) : _file(directory / kFileName) {
  try {
    desktop::EnsurePrivateDirectory(directory);
  } catch (const std::exception& e) {
    log::Error("Preferences: {}; nothing can be stored", e.what());
    // Leaves before the directory is touched any further; the map stays empty, so reads find
    // nothing.
    return;
  }
  RemoveUnfinishedWrites(_file);
  // Load takes no lock, since no other thread can know the object during construction.
  Load();
}

void DesktopPreferences::Load() {
  std::error_code error;
  // The link itself is examined, not its target, so a symbolic link is set aside as "not a file".
  // A missing file is the normal first start and is not logged.
  auto status = fs::symlink_status(_file, error);
  if (!fs::exists(status)) return;
  if (!fs::is_regular_file(status)) return SetAside("not a file");
  auto text = ReadWhole(_file);
  if (!text) return SetAside("unreadable");
  auto values = Parse(*text);
  if (!values) return SetAside("corrupt");
  _values = std::move(*values);
}

// Renaming keeps the old content for inspection and frees the name for the next write. The time in
// the name tells apart files set aside in different seconds.
void DesktopPreferences::SetAside(const std::string& why) {
  auto stamp = fmt::format("{:%Y%m%d-%H%M%S}", std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  fs::path aside = _file;
  aside += ".broken-" + stamp;
  std::error_code error;
  fs::rename(_file, aside, error);
  if (error)
    log::Error("Preferences: {} is {} and cannot be set aside ({}); starting with no stored values", _file.string(), why,
               error.message());
  else
    log::Warning("Preferences: {} is {}; set aside as {}; starting with no stored values", _file.string(), why,
                 aside.filename().string());
}

std::optional<std::string> DesktopPreferences::GetString(std::string_view key) const {
  std::lock_guard lock(_mutex);
  auto found = _values.find(key);
  if (found == _values.end()) return std::nullopt;
  // Returns a copy, so the result stays valid after the lock is released and the map changes.
  return found->second;
}

bool DesktopPreferences::SetString(std::string_view key, std::string_view value) {
  std::lock_guard lock(_mutex);
  Values changed = _values;
  changed.insert_or_assign(std::string(key), std::string(value));
  return Store(std::move(changed));
}

bool DesktopPreferences::Remove(std::string_view key) {
  std::lock_guard lock(_mutex);
  auto found = _values.find(key);
  // A key that is not there is already removed: this succeeds without writing the file.
  if (found == _values.end()) return true;
  Values changed = _values;
  changed.erase(std::string(key));
  return Store(std::move(changed));
}

// Values are never logged: callers may keep anything in them.
bool DesktopPreferences::Store(Values values) {
  try {
    // dump throws on invalid UTF-8 before the replacement starts, so the stored file is untouched.
    // Keys are checked in the same way as values.
    files::ReplaceFileAtomically(_file, nlohmann::json(values).dump());
  } catch (const nlohmann::json::exception&) {
    log::Error("Preferences: a value is not valid UTF-8 text; not stored");
    return false;
  } catch (const std::exception& e) {
    log::Error("Preferences: cannot write {}: {}", _file.string(), e.what());
    return false;
  }
  // Has to come after the write: a false result then means that the map still holds the previous
  // values.
  _values = std::move(values);
  return true;
}

}  // namespace engine
