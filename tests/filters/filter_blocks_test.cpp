// The block runner: small jobs on the calling thread, workers for large ones, progress only
// from the calling thread, and every worker stopped before an error or a cancellation leaves.
// The tests hold for any scheduling of the threads: they check what each worker count
// computes and reports, never how many threads happened to take part.
#include "filters/filter_blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "filters/filter_test_support.h"
#include "model/worker_pool.h"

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

// The blocks a large job is cut into follow from the worker count alone: consecutive ranges of
// max(1, count / (8 x workers)) units from 0, workers = min(count, available, 16). Which thread
// runs which block is the scheduler's business; every worker count gives every unit exactly
// once, in those blocks, on at most `workers` threads, with progress only from the caller.
TEST(FilterBlocks, LargeJobsCoverEveryUnitOnceForEveryWorkerCount) {
  constexpr std::int32_t kUnits = 1000;
  std::vector<std::int64_t> first_result;
  for (const int available : {1, 2, 3, 4, 7, 8, 16, 40}) {
    SCOPED_TRACE(available);
    const int workers = std::min({kUnits, available, 16});
    const std::int32_t chunk = workers > 1 ? std::max(1, kUnits / (workers * 8)) : 1;
    std::vector<std::atomic<int>> seen(kUnits);
    std::vector<std::int64_t> result(kUnits, 0);
    std::mutex mutex;
    std::set<std::pair<std::int32_t, std::int32_t>> blocks;
    std::set<std::thread::id> threads;
    test::ProgressRecorder recorder;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> report_off_thread{false};
    FilterProgress progress{[&](int done, int total, FilterProgressStage stage) {
      if (std::this_thread::get_id() != caller) report_off_thread = true;
      return recorder.progress.callback(done, total, stage);
    }};
    run_filter_blocks(
        kUnits, kBig, &progress, kStage,
        [&](std::int32_t first, std::int32_t end) {
          for (std::int32_t i = first; i < end; ++i) {
            seen[static_cast<std::size_t>(i)]++;
            result[static_cast<std::size_t>(i)] = std::int64_t{i} * i - 7 * i;
          }
          std::lock_guard lock(mutex);
          blocks.insert({first, end});
          threads.insert(std::this_thread::get_id());
        },
        available);
    for (const auto& count : seen) ASSERT_EQ(count.load(), 1);
    std::set<std::pair<std::int32_t, std::int32_t>> expected_blocks;
    for (std::int32_t start = 0; start < kUnits; start += chunk) expected_blocks.insert({start, std::min(start + chunk, kUnits)});
    EXPECT_EQ(blocks, expected_blocks);
    EXPECT_LE(threads.size(), static_cast<std::size_t>(workers));
    EXPECT_FALSE(report_off_thread.load());
    EXPECT_EQ(recorder.reports.front(), (std::tuple<int, int, int>{0, kUnits, 1}));
    EXPECT_EQ(recorder.reports.back(), (std::tuple<int, int, int>{kUnits, kUnits, 1}));
    for (std::size_t i = 1; i < recorder.reports.size(); ++i) {
      EXPECT_LE(std::get<0>(recorder.reports[i - 1]), std::get<0>(recorder.reports[i]));
      EXPECT_EQ(std::get<1>(recorder.reports[i]), kUnits);
    }
    if (first_result.empty()) first_result = result;
    EXPECT_EQ(result, first_result);
  }
}

// Blocks that note how many run at once; the test checks that none runs after the call left.
struct ActiveBlocks {
  std::atomic<int> running{0};
  std::atomic<int> started{0};
  FilterBlockFunction block(std::function<void(std::int32_t, std::int32_t)> inside = {}) {
    return [this, inside](std::int32_t first, std::int32_t end) {
      ++running;
      ++started;
      struct Leave {
        std::atomic<int>& running;
        ~Leave() { --running; }
      } leave{running};
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (inside) inside(first, end);
    };
  }
};

// Cancelled at its first report, the calling thread computes nothing; no unit runs twice, no
// block is left running when the call throws, and none starts after it.
TEST(FilterBlocks, CancellingWaitsForEveryWorker) {
  ActiveBlocks active;
  std::vector<std::atomic<int>> seen(400);
  const auto caller = std::this_thread::get_id();
  std::atomic<int> on_caller{0};
  test::ProgressRecorder recorder;
  recorder.cancel_at = 0;
  EXPECT_THROW(run_filter_blocks(400, kBig, &recorder.progress, kStage, active.block([&](std::int32_t first, std::int32_t end) {
                                   for (std::int32_t i = first; i < end; ++i) seen[static_cast<std::size_t>(i)]++;
                                   if (std::this_thread::get_id() == caller) ++on_caller;
                                 }),
                                 8),
               FilterCancelled);
  EXPECT_EQ(active.running.load(), 0);
  EXPECT_EQ(on_caller.load(), 0);
  for (const auto& count : seen) EXPECT_LE(count.load(), 1);
  EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{0, 400, 1}}));
  const int started = active.started.load();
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

// A block that fails reaches the caller whichever thread ran it: here every block a worker
// runs fails, and the calling thread's own blocks wait until one has, so the failure comes
// from a worker however the threads are scheduled.
TEST(FilterBlocks, AWorkersAllocationFailureReachesTheCaller) {
  // The calling thread's blocks wait for a worker's: there must be one (a process held to one
  // processor, or KESTRO_RENDER_THREADS=1, has none).
  if (engine_worker_pool().workers() == 0) GTEST_SKIP() << "the engine has no worker threads";
  ActiveBlocks active;
  const auto caller = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable failed;
  bool a_worker_failed = false;
  EXPECT_THROW(run_filter_blocks(400, kBig, nullptr, kStage, active.block([&](std::int32_t, std::int32_t) {
                                   std::unique_lock lock(mutex);
                                   if (std::this_thread::get_id() == caller) {
                                     failed.wait(lock, [&] { return a_worker_failed; });
                                     return;
                                   }
                                   a_worker_failed = true;
                                   failed.notify_all();
                                   throw std::bad_alloc();
                                 }),
                                 8),
               std::bad_alloc);
  EXPECT_EQ(active.running.load(), 0);
  const int started = active.started.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(active.started.load(), started);
  // The same failure in a block of the calling thread's alone.
  EXPECT_THROW(run_filter_blocks(400, kBig, nullptr, kStage, [](std::int32_t first, std::int32_t end) {
                 if (first <= 200 && 200 < end) throw std::bad_alloc();
               }, 1),
               std::bad_alloc);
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
