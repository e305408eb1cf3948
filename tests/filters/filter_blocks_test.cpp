// The block runner: small jobs on the calling thread, workers for large ones, progress only
// from the calling thread, and every worker stopped before an error or a cancellation leaves.
#include "filters/filter_blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

constexpr std::uint64_t kBig = std::uint64_t{1} << 22;
constexpr FilterProgressStage kStage = FilterProgressStage::convolution;

TEST(FilterBlocks, SmallJobsStayOnTheCallingThreadAndReportEveryUnit) {
  test::ProgressRecorder recorder;
  std::vector<std::int32_t> order;
  const auto caller = std::this_thread::get_id();
  run_filter_blocks(
      4, (kBig - 1) / 4, &recorder.progress, kStage,
      [&](std::int32_t first, std::int32_t end) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(end, first + 1);
        order.push_back(first);
      },
      8);
  EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{
                                  {0, 4, 1}, {1, 4, 1}, {2, 4, 1}, {3, 4, 1}, {4, 4, 1}, {4, 4, 1}}));
  recorder.reports.clear();
  run_filter_blocks(0, kBig, &recorder.progress, kStage, [](std::int32_t, std::int32_t) { FAIL(); }, 8);
  EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{1, 1, 1}}));
}

TEST(FilterBlocks, LargeJobsCoverEveryUnitOnceOnSeveralThreads) {
  std::vector<std::atomic<int>> seen(1000);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  test::ProgressRecorder recorder;
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> report_off_thread{false};
  FilterProgress progress{[&](int done, int total, FilterProgressStage stage) {
    if (std::this_thread::get_id() != caller) report_off_thread = true;
    return recorder.progress.callback(done, total, stage);
  }};
  run_filter_blocks(
      1000, kBig, &progress, kStage,
      [&](std::int32_t first, std::int32_t end) {
        for (std::int32_t i = first; i < end; ++i) seen[static_cast<std::size_t>(i)]++;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      },
      4);
  for (const auto& count : seen) ASSERT_EQ(count.load(), 1);
  EXPECT_GT(threads.size(), 1u);
  EXPECT_LE(threads.size(), 4u);
  EXPECT_FALSE(report_off_thread.load());
  EXPECT_EQ(recorder.reports.front(), (std::tuple<int, int, int>{0, 1000, 1}));
  EXPECT_EQ(recorder.reports.back(), (std::tuple<int, int, int>{1000, 1000, 1}));
}

// Blocks that note how many run at once; the test checks that none runs after the call left.
struct ActiveBlocks {
  std::atomic<int> running{0};
  std::atomic<int> started{0};
  FilterBlockFunction block(std::function<void()> inside = {}) {
    return [this, inside](std::int32_t, std::int32_t) {
      ++running;
      ++started;
      struct Leave {
        std::atomic<int>& running;
        ~Leave() { --running; }
      } leave{running};
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (inside) inside();
    };
  }
};

TEST(FilterBlocks, CancellingWaitsForEveryWorker) {
  ActiveBlocks active;
  test::ProgressRecorder recorder;
  recorder.cancel_at = 0;
  EXPECT_THROW(run_filter_blocks(400, kBig, &recorder.progress, kStage, active.block(), 8), FilterCancelled);
  EXPECT_EQ(active.running.load(), 0);
  const int started = active.started.load();
  EXPECT_LT(started, 400);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(active.started.load(), started) << "a worker kept claiming blocks after the call returned";

  // A false answer at the final report still cancels, with all the work done.
  test::ProgressRecorder last;
  last.cancel_at = 4;  // reports 0, 1, 2, 3 after the blocks, then the final one
  int units = 0;
  EXPECT_THROW(run_filter_blocks(3, 1, &last.progress, kStage, [&](std::int32_t, std::int32_t) { ++units; }, 8),
               FilterCancelled);
  EXPECT_EQ(units, 3);
}

TEST(FilterBlocks, AWorkersAllocationFailureReachesTheCaller) {
  ActiveBlocks active;
  const auto caller = std::this_thread::get_id();
  EXPECT_THROW(run_filter_blocks(400, kBig, nullptr, kStage, active.block([&] {
                                   if (std::this_thread::get_id() != caller) throw std::bad_alloc();
                                 }),
                                 8),
               std::bad_alloc);
  EXPECT_EQ(active.running.load(), 0);
  const int started = active.started.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(active.started.load(), started);
}

TEST(FilterBlocks, OneAvailableWorkerRunsEverythingOnTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  run_filter_blocks(50, kBig, nullptr, kStage, [&](std::int32_t, std::int32_t) {
    if (std::this_thread::get_id() != caller) ++elsewhere;
  }, 1);
  EXPECT_EQ(elsewhere.load(), 0);
}

}  // namespace
}  // namespace kestro
