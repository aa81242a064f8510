#include "platform/desktop/share.h"

#include "tests/desktop/support.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopShareSheet, LogsThatSharingIsNotAvailableAndNothingOfWhatWasShared) {
  desktop_test::LogCapture log;
  engine::DesktopShareSheet share;
  share.Share("Listening to a song", "https://share.example/song?key=secret-key", "/tmp/cache/share4social.png");
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("not available"), std::string::npos);
  for (const char* shared : {"Listening", "share.example", "secret-key", "share4social"})
    EXPECT_EQ(lines[0].text.find(shared), std::string::npos) << shared;
}

}  // namespace
