// Tests of the bridge's user driver and delegate: update sessions played by the platform's updater, seen
// through the bridge's C functions.
#include "sparkle_user_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dazo_sparkle.h"
#include "platform/main_queue.h"
#include "platform/update_service.h"
#include "sparkle-bridge/bridge_test_support.h"

namespace {

using DAZOSparkleUserDriver = BridgeTest;

using platform::update_service_record;

const platform::AppcastItem kOrdinaryDriverUpdate{"1.5.0", false, false};

// Reads the status, the counters and the error text on its own thread for as long as it lives, the way a
// host's interface polls them while the main thread runs the update.
class StatusPoller {
 public:
  StatusPoller() : thread_([this] { poll(); }) {}
  // Joins the thread even when a failed assertion leaves the test early; destroying a std::thread
  // that is still joinable would end the process.
  ~StatusPoller() { stop(); }

  // Waits until the poller has read exactly these values.
  bool saw(int status, std::uint64_t downloaded, std::uint64_t total) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (status_.load() == status && downloaded_.load() == downloaded && total_.load() == total) {
        return true;
      }
      std::this_thread::yield();
    }
    return false;
  }

  // Stops polling; returns every status read, without repeats.
  std::vector<int> stop() {
    // Makes a second call harmless: the destructor also runs after an explicit stop and then finds
    // nothing to join. The join also makes it valid to read the list of statuses from this thread.
    if (thread_.joinable()) {
      stopping_ = true;
      thread_.join();
    }
    return statuses_;
  }

 private:
  void poll() {
    while (!stopping_) {
      // The status is read first but published last, so whoever sees a new status also sees
      // counters read after it.
      const int status = dazo_sparkle_status();
      downloaded_ = dazo_sparkle_downloaded();
      total_ = dazo_sparkle_total();
      // The copied text is not compared here; the call makes reads of the error text overlap with
      // the main thread's writes.
      dazo_sparkle_error(error_, sizeof error_);
      status_ = status;
      // Records changes only, so 1, 1, 2, 2 becomes 1, 2. A status that passes between two reads
      // is missed, which is why the test of the full sequence waits for the poller after each
      // step.
      if (statuses_.empty() || statuses_.back() != status) {
        statuses_.push_back(status);
      }
    }
  }

  std::atomic<bool> stopping_{false};
  // Starts at a value that no test waits for, so nothing can match before the first real read.
  std::atomic<int> status_{-1};
  std::atomic<std::uint64_t> downloaded_{0};
  std::atomic<std::uint64_t> total_{0};
  std::vector<int> statuses_;  // the poller's own until it is joined
  char error_[256] = {};       // the poller's own
  // Has to stay the last member: members are initialised in the order of declaration, and the
  // thread uses all the others as soon as it starts.
  std::thread thread_;
};

TEST_F(DAZOSparkleUserDriver, OrdinaryUpdateRunsWithoutWindowsUntilTheHostInstalls) {
  // The received values are sizes of single chunks, not running totals: 300 and then 700 add up to
  // 1000. The first chunk comes before the length is known, so the total is still 0 while the
  // count is already 300.
  platform::set_update_events({
      platform::UpdateFound{kOrdinaryDriverUpdate},
      platform::DownloadStarted{},
      platform::DownloadReceived{300},
      platform::DownloadLengthKnown{1000},
      platform::DownloadReceived{700},
      platform::ExtractionStarted{},
      platform::ExtractionProgressed{0.5},
      platform::ReadyToInstall{},
  });
  struct Step {
    const char* after;
    int status;
    std::uint64_t downloaded;
    std::uint64_t total;
    bool cancellable;  // a cancellation callback is kept; where none is, cancel must do nothing
  };
  // There is one row for each event above, in the same order, because the loop runs exactly one
  // queued item for each row.
  const Step steps[] = {
      {"update found", 1, 0, 0, false},
      {"download started", 2, 0, 0, true},
      {"a chunk before the length is known", 2, 300, 0, true},
      {"expected length", 2, 300, 1000, true},
      {"last chunk", 2, 1000, 1000, true},
      {"extraction started", 3, 1000, 1000, false},
      {"extraction progress", 3, 1000, 1000, false},
      {"ready to install", 4, 1000, 1000, false},
  };

  StatusPoller poller;
  // Makes sure that the poller has recorded the status from before the first check. That entry is
  // removed at the end, and without this wait a real one might be removed instead.
  ASSERT_TRUE(poller.saw(dazo_sparkle_status(), dazo_sparkle_downloaded(), dazo_sparkle_total()));
  // Two rounds: the second check starts from the counters the first one left.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const platform::UpdateServiceRecord before = update_service_record();
    ASSERT_EQ(dazo_sparkle_check(), 1);
    // The new check has to clear both counters. In the second round they still stand at 1000 from
    // the first, so a missing reset shows here.
    EXPECT_TRUE(poller.saw(1, 0, 0));
    for (const Step& step : steps) {
      SCOPED_TRACE(step.after);
      // Running a single item stops the session after each event, so the state in between can be
      // seen. A result of 1 also shows that the next event was already queued.
      ASSERT_EQ(platform::run_main_queue_pending(1), 1u);
      EXPECT_TRUE(poller.saw(step.status, step.downloaded, step.total));
      // Where a cancellation is kept, cancel is not tried, because it would succeed and end the
      // session before the remaining steps.
      if (!step.cancellable) {
        EXPECT_EQ(dazo_sparkle_cancel(), 0);
      }
    }
    // The bridge has answered the found update itself, exactly once, and chose to install without
    // a prompt.
    EXPECT_EQ(update_service_record().update_found_replies.size(), before.update_found_replies.size() + 1);
    EXPECT_EQ(update_service_record().update_found_replies.back(), platform::UpdateChoice::install);

    EXPECT_EQ(dazo_sparkle_install_now(), 1);
    // Status 7 is set by the install call itself, before the queue is pumped, and the counters
    // keep their final values.
    EXPECT_TRUE(poller.saw(7, 1000, 1000));
    pump_all();
    const platform::UpdateServiceRecord after = update_service_record();
    EXPECT_EQ(after.ready_to_install_replies.size(), before.ready_to_install_replies.size() + 1);
    EXPECT_EQ(after.ready_to_install_replies.back(), platform::UpdateChoice::install);
    EXPECT_EQ(after.installations_reported, before.installations_reported + 1);
    EXPECT_FALSE(after.session_running);
    EXPECT_EQ(dazo_sparkle_status(), 7);
    // The reply was used up by the first install, so another call has nothing left to answer.
    EXPECT_EQ(dazo_sparkle_install_now(), 0);
  }
  std::vector<int> seen = poller.stop();
  ASSERT_FALSE(seen.empty());
  // The status before the first check depends on what ran earlier in the process, so it is not
  // part of the expected sequence.
  seen.erase(seen.begin());  // the status before the first check
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 7, 1, 2, 3, 4, 7}));
}

TEST_F(DAZOSparkleUserDriver, SessionEndings) {
  struct Case {
    const char* name;
    std::vector<platform::UpdateEvent> events;
    std::function<bool()> cancel_when;  // pump until this holds, then cancel; empty: no cancel
    int status;
    std::optional<std::string> error;  // empty: the previous error text stays
    int acknowledgements;
    int cancellations;
    std::optional<int> cancel_afterwards;  // the result of one more cancel, where it is defined
  };
  // A failed updater and an aborted update both end in 6 with the same fallback text, but only the
  // failure is acknowledged. In the download case the cancel comes after 100 of 500 bytes, with
  // the second chunk, the extraction and the ready event still to come; none of them may change
  // the 8. A dismissed installation leaves the status at 2 but drops the kept cancellation, so a
  // later cancel returns 0.
  const Case cases[] = {
      {"no update", {platform::NoUpdateFound{}}, {}, 5, std::nullopt, 1, 0, 0},
      {"updater error with a description",
       {platform::UpdaterFailed{{"无法连接到更新服务器"}}},
       {},
       6,
       "无法连接到更新服务器",
       1,
       0,
       0},
      {"updater error without a description", {platform::UpdaterFailed{}}, {}, 6, "更新失败，请重试", 1, 0, 0},
      {"abort with a description",
       {platform::UpdateAborted{{"更新包签名无效"}}},
       {},
       6,
       "更新包签名无效",
       0,
       0,
       std::nullopt},
      {"abort without a description", {platform::UpdateAborted{}}, {}, 6, "更新失败，请重试", 0, 0, std::nullopt},
      {"cancel during the check", {}, [] { return true; }, 8, std::nullopt, 0, 1, 0},
      {"cancel during the download",
       {platform::UpdateFound{kOrdinaryDriverUpdate}, platform::DownloadStarted{}, platform::DownloadLengthKnown{500},
        platform::DownloadReceived{100}, platform::DownloadReceived{400}, platform::ExtractionStarted{},
        platform::ReadyToInstall{}},
       [] { return dazo_sparkle_downloaded() == 100; },
       8,
       std::nullopt,
       0,
       1,
       0},
      {"dismissed after the update was answered",
       {platform::UpdateFound{kOrdinaryDriverUpdate}, platform::DownloadStarted{}, platform::InstallationDismissed{}},
       {},
       2,
       std::nullopt,
       0,
       0,
       0},
      {"installed and relaunched", {platform::UpdateInstalled{true}}, {}, 1, std::nullopt, 1, 0, std::nullopt},
  };
  StatusPoller poller;  // reads while the errors are written
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::set_update_events(c.events);
    // The record and the error text last for the whole process, so each case is judged by
    // differences from these values. A case without an expected error requires the older text to
    // remain.
    const platform::UpdateServiceRecord before = update_service_record();
    const std::string error_before = last_error();
    ASSERT_EQ(dazo_sparkle_check(), 1);
    // An empty function converts to false, so cases without a condition skip the cancel.
    if (c.cancel_when) {
      pump_until(c.cancel_when);
      EXPECT_EQ(dazo_sparkle_cancel(), 1);
    }
    // Also runs what was queued before the cancel, which gives late events the chance to show a
    // wrong effect.
    pump_all();

    const platform::UpdateServiceRecord after = update_service_record();
    EXPECT_EQ(dazo_sparkle_status(), c.status);
    EXPECT_EQ(last_error(), c.error.value_or(error_before));
    EXPECT_EQ(after.acknowledgements - before.acknowledgements, c.acknowledgements);
    EXPECT_EQ(after.cancellations - before.cancellations, c.cancellations);
    // None of these endings reaches an installation, so no reply to a ready update may have been
    // sent.
    EXPECT_EQ(after.ready_to_install_replies.size(), before.ready_to_install_replies.size());
    EXPECT_FALSE(after.session_running);
    if (c.cancel_afterwards) {
      EXPECT_EQ(dazo_sparkle_cancel(), *c.cancel_afterwards);
      EXPECT_EQ(dazo_sparkle_status(), c.status);
    }
  }
}

TEST_F(DAZOSparkleUserDriver, InformationOnlyUpdatesAndMajorUpgradesGoToTheStandardWindow) {
  struct Case {
    const char* name;
    platform::AppcastItem item;
    platform::UpdateChoice answer;
    int status_after_answer;
  };
  // The flags after the version are information only and then major upgrade. The dismissed case
  // stays at 1 because the session ends before a download starts.
  const Case cases[] = {
      {"major upgrade installed", {"2.0.0", false, true}, platform::UpdateChoice::install, 4},
      {"information only, dismissed", {"1.6.0", true, false}, platform::UpdateChoice::dismiss, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::set_update_events({platform::UpdateFound{c.item}, platform::DownloadStarted{},
                                 platform::ExtractionStarted{}, platform::ReadyToInstall{}});
    const platform::UpdateServiceRecord before = update_service_record();
    ASSERT_EQ(dazo_sparkle_check(), 1);
    pump_all();

    // The whole queue has run and the status is still 1: the download events are held back until
    // the prompt is answered.
    EXPECT_EQ(dazo_sparkle_status(), 1);
    const platform::UpdateServiceRecord shown = update_service_record();
    ASSERT_EQ(shown.standard_prompts.size(), before.standard_prompts.size() + 1);
    const platform::StandardPrompt& prompt = shown.standard_prompts.back();
    EXPECT_EQ(prompt.item.display_version, c.item.display_version);
    EXPECT_EQ(prompt.item.information_only_update, c.item.information_only_update);
    EXPECT_EQ(prompt.item.major_upgrade, c.item.major_upgrade);
    EXPECT_TRUE(prompt.state.user_initiated);
    // The bridge has sent no answer of its own; the choice is left entirely to the standard
    // window.
    EXPECT_EQ(shown.update_found_replies.size(), before.update_found_replies.size());
    EXPECT_TRUE(shown.session_running);

    // What follows the user's answer arrives through the bridge's own operations.
    EXPECT_TRUE(platform::answer_standard_prompt(c.answer));
    // A prompt takes one answer. The second attempt finds none waiting and returns false.
    EXPECT_FALSE(platform::answer_standard_prompt(c.answer));
    pump_all();
    EXPECT_EQ(dazo_sparkle_status(), c.status_after_answer);
    // After an install answer the session waits for the host, so it has to be finished here;
    // otherwise the next case's check would be refused as busy.
    if (c.status_after_answer == 4) {
      EXPECT_EQ(dazo_sparkle_install_now(), 1);
      pump_all();
    }
    EXPECT_FALSE(update_service_record().session_running);
  }
}

// Leaves its session waiting for an answer that never comes, so it runs last.
TEST_F(DAZOSparkleUserDriver, InstallNowNeedsTheReadyStatusAndKeepsTheReply) {
  platform::set_update_events({platform::UpdateFound{kOrdinaryDriverUpdate}, platform::DownloadStarted{},
                               platform::ExtractionStarted{}, platform::ReadyToInstall{}});
  const platform::UpdateServiceRecord before = update_service_record();
  ASSERT_EQ(dazo_sparkle_check(), 1);
  // Stops once the download has begun, with the extraction and ready events still to come, so
  // there is no reply yet that an install could use.
  pump_until([] { return dazo_sparkle_status() == 2; });
  EXPECT_EQ(dazo_sparkle_install_now(), 0);  // nothing downloaded yet
  pump_all();
  ASSERT_EQ(dazo_sparkle_status(), 4);

  // The refused check replaces the visible 4 with 6. The reply is still held, but an install
  // requires status 4, so it returns 0 and sends nothing.
  EXPECT_EQ(dazo_sparkle_check(), 0);
  EXPECT_EQ(dazo_sparkle_status(), 6);
  EXPECT_EQ(dazo_sparkle_install_now(), 0);
  EXPECT_EQ(dazo_sparkle_status(), 6);
  const platform::UpdateServiceRecord after = update_service_record();
  // The unchanged count and the running session show that the refused install did not use the
  // reply by accident.
  EXPECT_EQ(after.ready_to_install_replies.size(), before.ready_to_install_replies.size());
  EXPECT_TRUE(after.session_running);
}

}  // namespace
