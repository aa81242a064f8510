// The desktop share sheet in a home folder of its own: the text and the link
// on the clipboard, the picture copied under the user's pictures folder (as
// the XDG user directories name it) without overwriting anything, failures
// reported as failures, and nothing of what was shared in the log.
#include "platform/desktop/share.h"

#include "platform/clipboard.h"
#include "tests/desktop/support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using desktop_test::ScopedEnvironment;

constexpr const char* kText = "Artist - Album Song #TALVERINE\n[iOS] https://apps.example.com/ios\n";
constexpr const char* kLink = "https://share.example/song?key=secret-key";

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& file, const std::string& contents) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
}

class DesktopShareSheetTest : public ::testing::Test {
 protected:
  void SetUp() override { clipboard_ = &engine::Clipboard::install(std::make_unique<engine::MemoryClipboard>()); }
  void TearDown() override { engine::Clipboard::uninstall(); }

  // The capture the app hands over, with `bytes` in it.
  std::string Capture(const std::string& bytes) {
    const fs::path file = dir_.path() / "cache" / "share4social.png";
    Write(file, bytes);
    return file.string();
  }
  fs::path Home() const { return dir_.path() / "home"; }

  desktop_test::TemporaryDirectory dir_;
  ScopedEnvironment home_{"HOME", (dir_.path() / "home").string()};
  ScopedEnvironment config_{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnvironment pictures_{"XDG_PICTURES_DIR", std::nullopt};
  engine::Clipboard* clipboard_ = nullptr;
  engine::DesktopShareSheet sheet_;
};

TEST_F(DesktopShareSheetTest, TheTextAndLinkGoToTheClipboardAndEachPictureGetsANameOfItsOwn) {
  desktop_test::LogCapture log;
  const fs::path folder = Home() / "Pictures" / "Tessera";
  Write(folder / "share4social-3.png", "somebody else's");

  std::vector<fs::path> saved;
  for (const char* bytes : {"first picture", "second picture", "third picture"}) {
    clipboard_->SetText("");
    const auto result = sheet_.Share(kText, kLink, Capture(bytes));
    EXPECT_TRUE(result.textCopied);
    EXPECT_EQ(clipboard_->Text(), std::string(kText) + kLink);
    saved.push_back(result.savedPicture);
  }
  EXPECT_EQ(saved, (std::vector<fs::path>{folder / "share4social.png", folder / "share4social-2.png",
                                          folder / "share4social-4.png"}));
  EXPECT_EQ(Contents(saved[0]), "first picture") << "never overwritten";
  EXPECT_EQ(Contents(saved[1]), "second picture");
  EXPECT_EQ(Contents(saved[2]), "third picture");
  EXPECT_EQ(Contents(folder / "share4social-3.png"), "somebody else's");

  ASSERT_EQ(log.Lines().size(), 3u);
  EXPECT_NE(log.Lines()[0].text.find((folder / "share4social.png").string()), std::string::npos);
  for (const char* shared : {"TALVERINE", "share.example", "secret-key"})
    EXPECT_EQ(log.All().find(shared), std::string::npos) << shared;
}

TEST_F(DesktopShareSheetTest, TheClipboardGetsTheLinkOnALineOfItsOwn) {
  struct Case {
    const char* text;
    const char* link;
    const char* clipboard;
  } cases[] = {
      {"Song\n", "https://s.example/1", "Song\nhttps://s.example/1"},
      {"Song", "https://s.example/1", "Song\nhttps://s.example/1"},
      {"Song\n", "", "Song\n"},
      {"", "https://s.example/1", "https://s.example/1"},
  };
  for (const auto& c : cases) {
    sheet_.Share(c.text, c.link, "");
    EXPECT_EQ(clipboard_->Text(), c.clipboard) << c.text << "|" << c.link;
  }
}

TEST_F(DesktopShareSheetTest, ThePicturesFolderIsTheOneTheUserDirectoriesName) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  struct Case {
    const char* name;
    std::optional<std::string> configHome;  // where user-dirs.dirs is looked for
    std::optional<std::string> userDirs;    // its text
    std::optional<std::string> environment;
    fs::path folder;
  } cases[] = {
      {"below $HOME", std::nullopt, "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       std::nullopt, Home() / "Bilder"},
      {"absolute, in $XDG_CONFIG_HOME", (dir_.path() / "config").string(),
       "  XDG_PICTURES_DIR=\"" + elsewhere.string() + "\"  \n", std::nullopt, elsewhere},
      {"the last line counts", std::nullopt, "XDG_PICTURES_DIR=\"$HOME/Old\"\nXDG_PICTURES_DIR=\"$HOME/New\"\n",
       std::nullopt, Home() / "New"},
      {"the environment without a line", std::nullopt, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", elsewhere.string(), elsewhere},
      {"the environment under a line it cannot use", std::nullopt, "XDG_PICTURES_DIR=\"Pictures\"\n",
       elsewhere.string(), elsewhere},
      {"the line over the environment", std::nullopt, "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n", elsewhere.string(),
       Home() / "Fotos"},
      {"nothing said", std::nullopt, std::nullopt, std::nullopt, Home() / "Pictures"},
      {"a relative environment", std::nullopt, std::nullopt, "Pictures", Home() / "Pictures"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Home());
    fs::remove_all(dir_.path() / "config");
    fs::remove_all(elsewhere);
    ScopedEnvironment config("XDG_CONFIG_HOME", c.configHome);
    ScopedEnvironment pictures("XDG_PICTURES_DIR", c.environment);
    if (c.userDirs) Write(fs::path(c.configHome.value_or((Home() / ".config").string())) / "user-dirs.dirs", *c.userDirs);
    const auto result = sheet_.Share(kText, kLink, Capture("picture"));
    EXPECT_EQ(result.savedPicture, c.folder / "Tessera" / "share4social.png");
    EXPECT_EQ(Contents(c.folder / "Tessera" / "share4social.png"), "picture");
  }
}

TEST_F(DesktopShareSheetTest, WhatCouldNotBeDoneIsReportedAndLogged) {
  const fs::path folder = Home() / "Pictures";
  struct Case {
    const char* name;
    std::function<std::string()> prepare;  // returns the picture handed over
    bool textCopied;
    bool saved;
  } cases[] = {
      {"no picture", [] { return std::string(); }, true, false},
      {"a picture that is not there", [this] { return (dir_.path() / "gone.png").string(); }, true, false},
      {"no folder can be made", [&] {
         Write(folder / "Tessera", "a file where the folder would be");
         return Capture("picture");
       }, true, false},
      {"no clipboard", [this] {
         engine::Clipboard::uninstall();
         return Capture("picture");
       }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Home());
    desktop_test::LogCapture log;
    const auto result = sheet_.Share(kText, kLink, c.prepare());
    EXPECT_EQ(result.textCopied, c.textCopied);
    EXPECT_EQ(!result.savedPicture.empty(), c.saved);
    if (!c.saved) {
      EXPECT_FALSE(fs::exists(folder / "Tessera" / "share4social.png"));
    }
    const size_t warnings = log.Count(engine::log::Level::Warning);
    EXPECT_EQ(warnings, size_t(!c.textCopied) + size_t(std::string(c.name) != "no picture" && !c.saved)) << log.All();
  }
}

}  // namespace
