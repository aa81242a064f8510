/*
 * Checks how the desktop platform finds the user's language and prepares a private cache
 * directory. The language goes from environment variables to a locale name and from there to an
 * enum value, and an override on the device takes precedence. The cache path comes from
 * XDG_CACHE_HOME or HOME and is created with owner-only rights, both by the device and by the
 * device info object. Tests set the variables through ScopedEnvironment and work below a temporary
 * directory, so the real user cache is not used.
 */
#include "platform/desktop/device.h"
#include "platform/desktop/device_info.h"

#include "tests/desktop/support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace {
using desktop_test::Mode;
using desktop_test::ScopedEnvironment;
using desktop_test::TemporaryDirectory;
using engine::SystemLanguage;
namespace fs = std::filesystem;

// The language part is matched as a whole and without regard to case: "DE_de" is German, but "jav"
// is not taken for "ja". Encoding and modifier after "." or "@" do not count. For Chinese the
// region or script decides: CN, SG and Hans are simplified, TW, HK and Hant traditional, and "zh"
// alone stays general.
TEST(LanguageOfLocale, ReadsPosixNamesAndTags) {
  const std::pair<const char*, SystemLanguage> cases[] = {
      {"ja_JP.UTF-8", SystemLanguage::Japanese},
      {"ja", SystemLanguage::Japanese},
      {"en_US.UTF-8", SystemLanguage::English},
      {"en_GB@euro", SystemLanguage::English},
      {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified},
      {"zh_SG", SystemLanguage::ChineseSimplified},
      {"zh-Hans", SystemLanguage::ChineseSimplified},
      {"zh_TW.UTF-8", SystemLanguage::ChineseTraditional},
      {"zh_HK", SystemLanguage::ChineseTraditional},
      {"zh-Hant-TW", SystemLanguage::ChineseTraditional},
      {"zh", SystemLanguage::Chinese},
      {"ko_KR.EUC-KR", SystemLanguage::Korean},
      {"id_ID", SystemLanguage::Indonesian},
      {"in", SystemLanguage::Indonesian},
      {"pt_BR.UTF-8", SystemLanguage::Portuguese},
      {"pt-PT", SystemLanguage::Portuguese},
      {"DE_de", SystemLanguage::German},
      {"fr_FR.UTF-8", SystemLanguage::French},
      {"C", SystemLanguage::Unknown},
      {"C.UTF-8", SystemLanguage::Unknown},
      {"POSIX", SystemLanguage::Unknown},
      {"", SystemLanguage::Unknown},
      {"xx_YY", SystemLanguage::Unknown},
      {"jav", SystemLanguage::Unknown},
  };
  for (const auto& [locale, language] : cases) EXPECT_EQ(engine::LanguageOfLocale(locale), language) << locale;
}

// In the four inputs nullopt means that the variable is unset, which is kept apart from a variable
// that is set to an empty text.
struct EnvironmentCase {
  std::optional<std::string> language, all, messages, lang;
  std::string expected;
};

TEST(LocaleFromEnvironment, TakesTheFirstVariableThatIsSet) {
  // The columns stand in order of precedence: LANGUAGE, LC_ALL, LC_MESSAGES, LANG. LANGUAGE is a
  // list separated by colons of which the first entry counts, so "ja:en" gives "ja". In ":en" that
  // entry is empty, and the search moves on to LC_ALL instead of trying "en".
  const EnvironmentCase cases[] = {
      {"ja:en", "de_DE", "fr_FR", "ko_KR", "ja"},
      {"", "de_DE", "fr_FR", "ko_KR", "de_DE"},
      {":en", "de_DE", std::nullopt, std::nullopt, "de_DE"},
      {std::nullopt, std::nullopt, "fr_FR", "ko_KR", "fr_FR"},
      {std::nullopt, "", "", "ko_KR.UTF-8", "ko_KR.UTF-8"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so the settings of one case end before the next case makes its
    // own. All four are set each time, which keeps the environment of the person running the tests
    // out of the result.
    ScopedEnvironment language("LANGUAGE", c.language), all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages),
        lang("LANG", c.lang);
    EXPECT_EQ(engine::LocaleFromEnvironment(), c.expected) << c.expected;
  }
}

TEST(DesktopDevice, LanguageFollowsTheEnvironmentUnlessOverridden) {
  // The three variables that rank above LANG are cleared; any of them, if set on the machine,
  // would hide the changes made to LANG below.
  ScopedEnvironment language("LANGUAGE", std::nullopt), all("LC_ALL", std::nullopt),
      messages("LC_MESSAGES", std::nullopt), lang("LANG", "ja_JP.UTF-8");
  engine::DesktopDevice device;
  EXPECT_EQ(device.Language(), SystemLanguage::Japanese);
  ::setenv("LANG", "zh_TW.UTF-8", 1);
  EXPECT_EQ(device.Language(), SystemLanguage::ChineseTraditional) << "read at each call";
  device.OverrideLanguage(SystemLanguage::French);
  EXPECT_EQ(device.Language(), SystemLanguage::French);
  // Removing the override returns to the environment as it is now, so the answer is the zh_TW set
  // above and not the first Japanese one.
  device.OverrideLanguage(std::nullopt);
  EXPECT_EQ(device.Language(), SystemLanguage::ChineseTraditional);
}

TEST(DesktopDevice, PlatformAndDevelopmentFlag) {
  engine::DesktopDevice device;
  EXPECT_EQ(device.Platform(), engine::RuntimePlatform::LinuxDesktop);
#ifdef NDEBUG
  EXPECT_FALSE(device.IsDevelopmentBuild());
#else
  EXPECT_TRUE(device.IsDevelopmentBuild());
#endif
  // Both values are tried, so whichever default the build has, one of the two overrides differs
  // from it.
  device.OverrideDevelopmentBuild(false);
  EXPECT_FALSE(device.IsDevelopmentBuild());
  device.OverrideDevelopmentBuild(true);
  EXPECT_TRUE(device.IsDevelopmentBuild());
}

TEST(DesktopDevice, CacheDirectoryIsPerUserAndOwnerOnly) {
  TemporaryDirectory dir;
  // The trailing slash is deliberate: the result must still be the plain path with "tessera"
  // appended.
  ScopedEnvironment cache("XDG_CACHE_HOME", (dir.path() / "xdg-cache/").string());
  engine::DesktopDevice device;
  fs::path made = device.TemporaryCacheDirectory();
  EXPECT_EQ(made, dir.path() / "xdg-cache" / "tessera");
  EXPECT_TRUE(fs::is_directory(made));
  EXPECT_EQ(Mode(made), 0700u);
  // The parent did not exist either, and it is created with the same narrow rights.
  EXPECT_EQ(Mode(dir.path() / "xdg-cache"), 0700u);

  // Rights are checked on each call and not just at creation. Widened to 0755 here, the directory
  // is back at 0700 after the next call.
  fs::permissions(made, fs::perms(0755));
  EXPECT_EQ(device.TemporaryCacheDirectory(), made);
  EXPECT_EQ(Mode(made), 0700u) << "an existing directory open to others is narrowed";
}

// A relative value would make the cache depend on the working directory, so the default below HOME
// is used instead.
TEST(DesktopDevice, RelativeXdgCacheHomeIsIgnored) {
  TemporaryDirectory dir;
  ScopedEnvironment cache("XDG_CACHE_HOME", "relative/cache"), home("HOME", dir.path().string());
  EXPECT_EQ(engine::DesktopDevice().TemporaryCacheDirectory(), dir.path() / ".cache" / "tessera");
}

TEST(DesktopDevice, CacheDirectoryThatIsNotARealDirectoryIsRefused) {
  TemporaryDirectory dir;
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directories(dir.path() / "cache");
  // The link leads to a real directory, so a check that follows links would accept it. The entry
  // itself has to be a directory, otherwise cached files would land wherever the link points.
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "cache" / "tessera");
  ScopedEnvironment cache("XDG_CACHE_HOME", (dir.path() / "cache").string());
  EXPECT_THROW(engine::DesktopDevice().TemporaryCacheDirectory(), std::runtime_error);

  // This removes the link and not its target, freeing the name for the second case, a regular
  // file.
  fs::remove(dir.path() / "cache" / "tessera");
  std::ofstream(dir.path() / "cache" / "tessera") << "a file";
  EXPECT_THROW(engine::DesktopDevice().TemporaryCacheDirectory(), std::runtime_error);
}

TEST(DesktopDeviceInfo, GivesAWritableAbsoluteDirectoryWithoutTrailingSlash) {
  TemporaryDirectory dir;
  // The parents a, b and c do not exist yet, so the directories are created along the way. The
  // second and third inputs show that a trailing slash and a "." segment are gone from the
  // returned text.
  const std::pair<fs::path, fs::path> cases[] = {
      {dir.path() / "a" / "cache", dir.path() / "a" / "cache"},
      {dir.path() / "b" / "cache/", dir.path() / "b" / "cache"},
      {dir.path() / "c" / "." / "cache", dir.path() / "c" / "cache"},
  };
  for (const auto& [given, expected] : cases) {
    engine::DesktopDeviceInfo info(given);
    std::string path = info.GetCacheDir(nullptr);
    EXPECT_EQ(path, expected.string());
    EXPECT_FALSE(path.ends_with('/')) << path;
    EXPECT_TRUE(fs::path(path).is_absolute());
    EXPECT_EQ(Mode(path), 0700u);
    // The mode alone does not prove access for this process, so writing is asked of the system as
    // well.
    EXPECT_EQ(::access(path.c_str(), W_OK), 0);
  }
}

// Without a directory of its own, the info object ends up at the same "tessera" folder that
// DesktopDevice uses.
TEST(DesktopDeviceInfo, DefaultsToTheUserCacheDirectory) {
  TemporaryDirectory dir;
  ScopedEnvironment cache("XDG_CACHE_HOME", dir.path().string());
  EXPECT_EQ(engine::DesktopDeviceInfo().GetCacheDir(nullptr), (dir.path() / "tessera").string());
}

}  // namespace
