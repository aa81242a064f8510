#include "platform/desktop/share.h"
#include "platform/push.h"

#include <gtest/gtest.h>

namespace {

TEST(Service, UsedBeforeInstallThrowsAndInstallReplaces) {
  engine::Push::uninstall();
  EXPECT_FALSE(engine::Push::installed());
  EXPECT_THROW(engine::Push::the(), std::logic_error);

  auto& first = engine::ShareSheet::install(std::make_unique<engine::DesktopShareSheet>());
  EXPECT_EQ(&engine::ShareSheet::the(), &first);
  auto& second = engine::ShareSheet::install(std::make_unique<engine::DesktopShareSheet>());
  EXPECT_EQ(&engine::ShareSheet::the(), &second);
  engine::ShareSheet::uninstall();
  EXPECT_FALSE(engine::ShareSheet::installed());
}

}  // namespace
