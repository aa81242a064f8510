#include "platform/desktop/push.h"

#include "tests/desktop/support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {
using desktop_test::LogCapture;
using desktop_test::TemporaryDirectory;
using engine::DesktopPush;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool LooksLikeAToken(const std::string& token) {
  return token.size() == 32 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(DesktopPush, TokenIsReadyAtOnceAndStableAcrossStarts) {
  TemporaryDirectory dir;
  fs::path config = dir.path() / "tessera";
  LogCapture log;
  DesktopPush first(config);
  ASSERT_TRUE(first.Ready());
  auto token = first.DeviceToken();
  ASSERT_TRUE(token);
  EXPECT_TRUE(LooksLikeAToken(*token)) << token->size();
  EXPECT_EQ(DesktopPush(config).DeviceToken(), token);
  EXPECT_EQ(ReadFile(config / "push-token"), *token);
  EXPECT_EQ(desktop_test::Mode(config / "push-token"), 0600u);
  EXPECT_EQ(desktop_test::Mode(config), 0700u);
  EXPECT_EQ(log.All().find(*token), std::string::npos) << "the token reached the log";
}

TEST(DesktopPush, InstallsGetTheirOwnTokens) {
  TemporaryDirectory one, two;
  EXPECT_NE(DesktopPush(one.path()).DeviceToken(), DesktopPush(two.path()).DeviceToken());
  std::set<std::string> fresh;
  for (int i = 0; i < 100; ++i) fresh.insert(engine::NewDeviceToken());
  EXPECT_EQ(fresh.size(), 100u);
}

TEST(DesktopPush, NoTokenSettingLeavesTheLayerReadyWithoutAToken) {
  TemporaryDirectory dir;
  DesktopPush push(dir.path(), DesktopPush::Token::None);
  EXPECT_TRUE(push.Ready());
  EXPECT_FALSE(push.DeviceToken());
  push.SetToken(DesktopPush::Token::Issued);
  EXPECT_TRUE(push.DeviceToken());
  push.SetToken(DesktopPush::Token::None);
  EXPECT_FALSE(push.DeviceToken());
}

TEST(DesktopPush, DamagedTokenFileIsReplaced) {
  for (const char* damaged : {"", "short", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcdef\n"}) {
    TemporaryDirectory dir;
    std::ofstream(dir.path() / "push-token") << damaged;
    LogCapture log;
    auto token = DesktopPush(dir.path()).DeviceToken();
    ASSERT_TRUE(token);
    EXPECT_TRUE(LooksLikeAToken(*token));
    EXPECT_EQ(ReadFile(dir.path() / "push-token"), *token) << damaged;
    EXPECT_EQ(DesktopPush(dir.path()).DeviceToken(), token);
    EXPECT_EQ(log.Count(engine::log::Level::Warning), 1u) << log.All();
  }
}

TEST(DesktopPush, UnwritableDirectoryStillGivesATokenForThisRun) {
  TemporaryDirectory dir;
  std::ofstream(dir.path() / "not-a-directory") << "x";
  LogCapture log;
  auto token = DesktopPush(dir.path() / "not-a-directory").DeviceToken();
  ASSERT_TRUE(token);
  EXPECT_TRUE(LooksLikeAToken(*token));
  EXPECT_EQ(log.Count(engine::log::Level::Warning), 1u);
  EXPECT_EQ(log.All().find(*token), std::string::npos);
}

}  // namespace
