#pragma once
// The desktop's device facts: the XDG cache directory, the language from the
// locale environment, Linux as the platform, and the build's development flag.

#include "platform/device.h"

#include <atomic>
#include <optional>
#include <string_view>

namespace engine {

class DesktopDevice final : public Device {
 public:
  std::filesystem::path TemporaryCacheDirectory() const override;
  SystemLanguage Language() const override;
  RuntimePlatform Platform() const override { return RuntimePlatform::LinuxDesktop; }
  bool IsDevelopmentBuild() const override;

  // A fixed language instead of the environment's (tests); nullopt reads the environment again.
  void OverrideLanguage(std::optional<SystemLanguage> language);
  // The development flag set from the command line instead of the build type.
  void OverrideDevelopmentBuild(bool development);

 private:
  std::atomic<int> _language{-1};     // -1: from the environment
  std::atomic<int> _development{-1};  // -1: from the build type
};

// The language of a POSIX locale name or language tag: "ja_JP.UTF-8",
// "zh_TW", "pt-BR", "de". "C", "POSIX" and unknown languages give Unknown.
SystemLanguage LanguageOfLocale(std::string_view locale);

// The locale the user asked for: the first language of LANGUAGE, else LC_ALL,
// LC_MESSAGES, LANG (the first that is set and not empty).
std::string LocaleFromEnvironment();

}  // namespace engine
