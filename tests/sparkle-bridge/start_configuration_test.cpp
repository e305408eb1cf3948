// The bridge refuses to start in a bundle that is not a complete host application. The test program is
// built once per kind of incomplete bundle, each copy in a folder whose Info.plist shows that kind.
#include "dazo_sparkle.h"

#include <gtest/gtest.h>

#include "platform/update_service.h"
#include "sparkle-bridge/bridge_test_support.h"

namespace {

TEST(CONFIGURATION_CASE, StartAndCheckRefuseWithoutCreatingAnUpdater) {
  for (int (*call)() : {dazo_sparkle_start, dazo_sparkle_check, dazo_sparkle_start}) {
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(dazo_sparkle_status(), 6);
    EXPECT_EQ(last_error(), "应用更新配置不完整，请重新安装正式版本");
  }
  EXPECT_EQ(platform::update_service_record().updaters_created, 0);
  EXPECT_EQ(dazo_sparkle_cancel(), 0);
  EXPECT_EQ(dazo_sparkle_install_now(), 0);
  EXPECT_EQ(dazo_sparkle_status(), 6);
}

}  // namespace
