// Tests of the bridge's C functions: start, busy checks, calls from other threads and the error copy.
#include "dazo_sparkle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/update_service.h"
#include "sparkle-bridge/bridge_test_support.h"

namespace {

using DazoSparkle = BridgeTest;

using platform::update_service_record;

// This is the text a refused second check leaves behind. The error copy test also cuts it at byte
// positions, so its length in bytes matters there as well as its wording.
constexpr const char* kBusyText = "已有更新任务正在进行，请稍后重试";

// Both flags are false: the item is neither information only nor a major upgrade, so the bridge
// answers it without asking through the standard window.
const platform::AppcastItem kOrdinaryUpdate{"1.5.0", false, false};

// This has to run before anything starts the bridge in the process: the zero status, the empty
// error text and the zero count of updaters hold only then. Cancel and install with nothing to act
// on return 0 and leave status and error as they were.
TEST_F(DazoSparkle, ReportsNothingBeforeAnyCall) {
  EXPECT_EQ(dazo_sparkle_status(), 0);
  EXPECT_EQ(dazo_sparkle_downloaded(), 0u);
  EXPECT_EQ(dazo_sparkle_total(), 0u);
  EXPECT_EQ(last_error(), "");
  EXPECT_EQ(dazo_sparkle_cancel(), 0);
  EXPECT_EQ(dazo_sparkle_install_now(), 0);
  EXPECT_EQ(dazo_sparkle_status(), 0);
  EXPECT_EQ(last_error(), "");
  EXPECT_EQ(update_service_record().updaters_created, 0);
}

TEST_F(DazoSparkle, StartFailureReleasesEverythingAndTheNextCallStartsAgain) {
  struct Case {
    const char* name;
    platform::Error failure;
    const char* text;
  };
  const Case cases[] = {
      {"with a description", {"更新源的公钥无效"}, "更新源的公钥无效"},
      {"without a description", {""}, "无法启动应用更新服务"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::set_start_failure(c.failure);
    // Counts run for the whole process, so each case compares with its own starting value. The
    // start and the check each build an updater and fail, which gives created + 2; the zero live
    // counts show that neither attempt left anything behind.
    const int created = update_service_record().updaters_created;
    for (int (*call)() : {dazo_sparkle_start, dazo_sparkle_check}) {
      EXPECT_EQ(call(), 0);
      EXPECT_EQ(dazo_sparkle_status(), 6);
      EXPECT_EQ(last_error(), c.text);
    }
    const platform::UpdateServiceRecord record = update_service_record();
    EXPECT_EQ(record.updaters_created, created + 2);
    EXPECT_EQ(record.updaters_alive, 0);
    EXPECT_EQ(record.standard_drivers_alive, 0);
  }

  // With the failure cleared, the first start builds an updater and the second reuses it, so two
  // successful calls add only 1 to the count.
  platform::set_start_failure(std::nullopt);
  const int created = update_service_record().updaters_created;
  EXPECT_EQ(dazo_sparkle_start(), 1);
  EXPECT_EQ(dazo_sparkle_start(), 1);
  const platform::UpdateServiceRecord record = update_service_record();
  EXPECT_EQ(record.updaters_created, created + 1);
  EXPECT_EQ(record.updaters_alive, 1);
  EXPECT_EQ(record.standard_drivers_alive, 1);
  EXPECT_EQ(last_error(), "无法启动应用更新服务");  // kept until the next error
}

TEST_F(DazoSparkle, CheckWhileBusyFailsWhileTheRunningSessionGoesOn) {
  // The events have to be set before the check. They arrive through the main queue, so the status
  // stays 1 until the queue is pumped.
  platform::set_update_events({platform::UpdateFound{kOrdinaryUpdate}, platform::DownloadStarted{}});
  ASSERT_EQ(dazo_sparkle_check(), 1);
  EXPECT_EQ(dazo_sparkle_status(), 1);
  const int checks = update_service_record().checks_started;

  // The refused call overwrites the visible status with 6 although the session is still running;
  // the unchanged count of checks shows that no second one began.
  EXPECT_EQ(dazo_sparkle_check(), 0);
  EXPECT_EQ(dazo_sparkle_status(), 6);
  EXPECT_EQ(last_error(), kBusyText);
  EXPECT_EQ(update_service_record().checks_started, checks);

  // The events still queued replace the 6: the found update is answered and the started download
  // sets 2. The cancel then ends the session, so that a later test in this process is not refused
  // as busy.
  pump_all();
  EXPECT_EQ(dazo_sparkle_status(), 2);
  EXPECT_EQ(dazo_sparkle_cancel(), 1);
  EXPECT_EQ(dazo_sparkle_status(), 8);
  EXPECT_FALSE(update_service_record().session_running);
}

TEST_F(DazoSparkle, ControlCallsFromAnotherThreadRunOnTheMainThread) {
  // The platform stops the process if the updater or a reply is used off the main thread.
  bool off_main = false;
  // The helper runs the main queue during the call, which the call depends on because its work is
  // done on this thread.
  EXPECT_EQ(call_from_second_thread(dazo_sparkle_start, &off_main), 1);
  EXPECT_TRUE(off_main);

  platform::set_update_events({platform::UpdateFound{kOrdinaryUpdate}, platform::DownloadStarted{},
                               platform::ExtractionStarted{}, platform::ReadyToInstall{}});
  EXPECT_EQ(call_from_second_thread(dazo_sparkle_check), 1);
  pump_all();
  ASSERT_EQ(dazo_sparkle_status(), 4);

  // At status 4 no cancellation is kept, so cancel returns 0 and the waiting reply survives for
  // the install. The install uses that reply up, which is why the second one returns 0.
  EXPECT_EQ(call_from_second_thread(dazo_sparkle_cancel), 0);
  EXPECT_EQ(call_from_second_thread(dazo_sparkle_install_now), 1);
  EXPECT_EQ(dazo_sparkle_status(), 7);
  EXPECT_EQ(call_from_second_thread(dazo_sparkle_install_now), 0);
  pump_all();
  const platform::UpdateServiceRecord record = update_service_record();
  ASSERT_FALSE(record.ready_to_install_replies.empty());
  EXPECT_EQ(record.ready_to_install_replies.back(), platform::UpdateChoice::install);
  EXPECT_FALSE(record.session_running);
}

TEST_F(DazoSparkle, ErrorCopiesAtMostSizeMinusOneBytes) {
  // A session without events never moves on by itself, so the second check is certain to find it
  // busy and leave the known text.
  platform::set_update_events({});
  ASSERT_EQ(dazo_sparkle_check(), 1);
  ASSERT_EQ(dazo_sparkle_check(), 0);
  const std::string text = kBusyText;  // 16 characters of 3 bytes each

  struct Case {
    std::size_t size;
    std::string copied;
  };
  // The text is 48 bytes long. Size 4 leaves room for 3 bytes and the terminator, which is one
  // whole character; size 48 loses the last byte, and 49 is the first size that holds everything.
  const Case cases[] = {
      {1, ""},
      {4, text.substr(0, 3)},
      {5, text.substr(0, 4)},  // ends inside the second character
      {text.size(), text.substr(0, text.size() - 1)},
      {text.size() + 1, text},
      {text.size() + 40, text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The buffer has one byte more than the size passed on, and its 'x' shows whether the copy
    // went too far.
    std::string buffer(c.size + 1, 'x');
    dazo_sparkle_error(buffer.data(), c.size);
    EXPECT_EQ(std::string(buffer.c_str()), c.copied);
    EXPECT_EQ(buffer[c.copied.size()], '\0');
    EXPECT_EQ(buffer[c.size], 'x');  // nothing written past `size` bytes
  }

  // With size 0 there is no room even for the terminator, so the buffer has to stay as it was. A
  // null buffer must be accepted too.
  char untouched[4] = {'x', 'x', 'x', 'x'};
  dazo_sparkle_error(untouched, 0);
  EXPECT_EQ(std::memcmp(untouched, "xxxx", 4), 0);
  dazo_sparkle_error(nullptr, 16);

  // Ends the session opened above, which would otherwise keep the bridge busy for the rest of the
  // process.
  EXPECT_EQ(dazo_sparkle_cancel(), 1);
}

}  // namespace
