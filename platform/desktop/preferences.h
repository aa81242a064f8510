#pragma once
// Preferences kept as one JSON object of strings in "preferences.json" in the
// user's configuration directory. The whole file is rewritten atomically on
// every change; the values are read once, when the object is made.

#include "platform/desktop/files.h"
#include "platform/preferences.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace engine {

class DesktopPreferences final : public Preferences {
 public:
  // `directory` defaults to the user's configuration directory; it is created
  // owner-only when missing.
  explicit DesktopPreferences(std::filesystem::path directory = desktop::UserConfigDirectory());

  std::optional<std::string> GetString(std::string_view key) const override;
  bool SetString(std::string_view key, std::string_view value) override;
  bool Remove(std::string_view key) override;

  const std::filesystem::path& FilePath() const { return _file; }

 private:
  void Load();
  void SetAside(const std::string& why);
  bool Store(std::map<std::string, std::string, std::less<>> values);

  std::filesystem::path _file;
  mutable std::mutex _mutex;
  std::map<std::string, std::string, std::less<>> _values;
};

}  // namespace engine
