/*
 * Answers questions about the machine: where cache files go, which language the user wants and
 * whether this is a development build. For the language, a locale name from the environment is cut
 * into lowercase parts; the first part picks the language, and for Chinese the later parts pick
 * the script. Overrides are kept in atomics that are consulted before the environment or the build
 * type.
 */
#include "platform/desktop/device.h"

#include "platform/desktop/files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

std::string Lowercase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
  return result;
}

// "zh_hant_tw" → {"zh", "hant", "tw"}; the codeset and modifier are dropped.
std::vector<std::string> LocaleParts(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::vector<std::string> parts;
  // Running up to and including size() gives at least one part even for an empty locale, so
  // callers can read parts[0] without a check.
  for (size_t start = 0; start <= locale.size();) {
    size_t end = std::min(locale.find_first_of("_-", start), locale.size());
    parts.push_back(Lowercase(locale.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

// The first telling part wins, be it script or region: "zh_Hant_CN" meets "hant" before "cn" and
// is Traditional. A bare "zh" tells neither and stays plain Chinese.
SystemLanguage ChineseOf(const std::vector<std::string>& parts) {
  for (const auto& part : parts) {
    if (part == "hant" || part == "tw" || part == "hk" || part == "mo") return SystemLanguage::ChineseTraditional;
    if (part == "hans" || part == "cn" || part == "sg") return SystemLanguage::ChineseSimplified;
  }
  return SystemLanguage::Chinese;
}

// An empty variable counts as unset, so the search goes on to the next one.
const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

SystemLanguage LanguageOfLocale(std::string_view locale) {
  static constexpr std::array<std::pair<std::string_view, SystemLanguage>, 15> kLanguages{{
      {"ja", SystemLanguage::Japanese},   {"en", SystemLanguage::English},    {"ko", SystemLanguage::Korean},
      {"id", SystemLanguage::Indonesian}, {"in", SystemLanguage::Indonesian}, {"pt", SystemLanguage::Portuguese},
      {"de", SystemLanguage::German},     {"fr", SystemLanguage::French},     {"es", SystemLanguage::Spanish},
      {"it", SystemLanguage::Italian},    {"ru", SystemLanguage::Russian},    {"nl", SystemLanguage::Dutch},
      {"th", SystemLanguage::Thai},       {"vi", SystemLanguage::Vietnamese}, {"ar", SystemLanguage::Arabic},
  }};
  auto parts = LocaleParts(locale);
  if (parts[0] == "zh") return ChineseOf(parts);
  for (const auto& [code, language] : kLanguages) {
    if (parts[0] == code) return language;
  }
  return SystemLanguage::Unknown;
}

std::string LocaleFromEnvironment() {
  if (const char* list = Variable("LANGUAGE")) {
    std::string_view languages(list);
    std::string_view first = languages.substr(0, languages.find(':'));
    // "de:en" gives "de"; ":en" has an empty first entry and falls through to the variables below.
    if (!first.empty()) return std::string(first);
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = Variable(name)) return value;
  }
  return "";
}

std::filesystem::path DesktopDevice::TemporaryCacheDirectory() const {
  auto directory = desktop::UserCacheDirectory();
  // Checked on every call, so a directory deleted while the program runs is made again; a failure
  // throws.
  desktop::EnsurePrivateDirectory(directory);
  return directory;
}

SystemLanguage DesktopDevice::Language() const {
  // Loaded once, so the test and the cast see the same value even if an override arrives between
  // them.
  int overridden = _language.load();
  if (overridden >= 0) return static_cast<SystemLanguage>(overridden);
  return LanguageOfLocale(LocaleFromEnvironment());
}

bool DesktopDevice::IsDevelopmentBuild() const {
  int overridden = _development.load();
  if (overridden >= 0) return overridden == 1;
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

void DesktopDevice::OverrideLanguage(std::optional<SystemLanguage> language) {
  _language = language ? static_cast<int>(*language) : -1;
}

void DesktopDevice::OverrideDevelopmentBuild(bool development) { _development = development ? 1 : 0; }

}  // namespace engine
