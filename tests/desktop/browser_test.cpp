/*
 * Checks which addresses may be opened and what happens to them in the two browser modes. Record
 * mode keeps accepted addresses in a list, while Launch mode hands them to an opener program, here
 * a shell script that writes its argument to a file. That program runs on its own, so tests poll
 * for its output or pause before checking that there is none. Log output is captured to show that
 * queries stay out of it.
 */
#include "platform/desktop/browser.h"

#include "tests/desktop/support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {
using desktop_test::LogCapture;
using engine::DesktopBrowser;
namespace fs = std::filesystem;

TEST(IsOpenableUrl, OnlyWebAndMailAddresses) {
  // The scheme is compared without regard to case and something must follow it, so "https:" alone
  // fails. Spaces and control characters are refused anywhere in the address. A text such as "-h"
  // could be taken for an option by the opener.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/page", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:fan@example.com?subject=hi", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"example.com", false},
      {"-h", false},
      {"https:", false},
      {"", false},
      {"https://example.com/a b", false},
      {"https://example.com/\nline", false},
      {"https://example.com/\x7f", false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(engine::IsOpenableUrl(url), openable) << url;
}

// The list keeps the full address, while the log gets it without the part from the question mark
// on, as a query may carry a one-time key.
TEST(DesktopBrowser, RecordsAndLogsWithoutTheQuery) {
  LogCapture log;
  DesktopBrowser browser(DesktopBrowser::Mode::Record);
  EXPECT_TRUE(browser.Open("https://tickets.example/apply?key=one-time-secret"));
  EXPECT_TRUE(browser.Open("mailto:fan@example.com"));
  EXPECT_FALSE(browser.Open("file:///etc/passwd"));
  EXPECT_EQ(browser.Opened(),
            (std::vector<std::string>{"https://tickets.example/apply?key=one-time-secret", "mailto:fan@example.com"}));
  std::string all = log.All();
  EXPECT_EQ(all.find("one-time-secret"), std::string::npos) << all;
  EXPECT_NE(all.find("https://tickets.example/apply"), std::string::npos) << all;
  EXPECT_EQ(log.Count(engine::log::Level::Warning), 1u) << "the refused address is logged";
}

TEST(DesktopBrowser, ThroughTheInstalledService) {
  auto& installed = engine::Browser::install(std::make_unique<DesktopBrowser>(DesktopBrowser::Mode::Record));
  engine::Browser::the().Open("https://example.com/");
  // The reference from install is read before uninstall, while the service is still in place.
  EXPECT_EQ(installed.Opened(), std::vector<std::string>{"https://example.com/"});
  engine::Browser::uninstall();
}

// A stand-in opener that writes the argument it got to a file.
fs::path FakeOpener(const fs::path& directory, const fs::path& output) {
  fs::path script = directory / "fake-open";
  // The script writes to a .part file and then renames it within the same directory. The output
  // name thus appears only once the text is complete, and a waiting test cannot read half of it.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << output.string() << ".part'\nmv '" << output.string()
                        << ".part' '" << output.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// Polls up to 250 times at 20 ms, about five seconds, and gives nullopt when the file has not
// appeared by then.
std::optional<std::string> WaitForFile(const fs::path& path) {
  for (int i = 0; i < 250 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!fs::exists(path)) return std::nullopt;
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DesktopBrowser, LaunchPassesTheAddressAsOneArgumentWithoutAShell) {
  desktop_test::TemporaryDirectory dir;
  fs::path output = dir.path() / "argument";
  DesktopBrowser browser(DesktopBrowser::Mode::Launch, FakeOpener(dir.path(), output).string());
  // A shell would run the $(...) and backquoted parts and create the file "pwned". ${IFS} stands
  // for the blank between touch and its argument, because an address with a real space would be
  // refused before launch.
  std::string url = "https://example.com/?q=$(touch${IFS}" + (dir.path() / "pwned").string() + ");echo`id`&x='y'";
  LogCapture log;
  ASSERT_TRUE(browser.Open(url));
  // Waiting for the output comes first: once it exists the opener has run, and the absence of
  // "pwned" means something.
  EXPECT_EQ(WaitForFile(output), url);
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  EXPECT_EQ(log.All().find("touch"), std::string::npos) << "the query reached the log";
}

TEST(DesktopBrowser, LaunchRefusesOtherSchemesAndReportsAMissingOpener) {
  desktop_test::TemporaryDirectory dir;
  fs::path output = dir.path() / "argument";
  DesktopBrowser refusing(DesktopBrowser::Mode::Launch, FakeOpener(dir.path(), output).string());
  EXPECT_FALSE(refusing.Open("file:///etc/passwd"));
  EXPECT_TRUE(refusing.Opened().empty());

  // The capture starts after the refused address, so the single error counted below belongs to the
  // missing opener. A failed launch is not recorded as opened either.
  LogCapture log;
  DesktopBrowser missing(DesktopBrowser::Mode::Launch, (dir.path() / "no-such-opener").string());
  EXPECT_FALSE(missing.Open("https://example.com/"));
  EXPECT_TRUE(missing.Opened().empty());
  EXPECT_EQ(log.Count(engine::log::Level::Error), 1u) << log.All();
  // An opener started by mistake would need a moment to write its file; without the pause the next
  // check could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(output)) << "a refused address was handed on";
}

}  // namespace
