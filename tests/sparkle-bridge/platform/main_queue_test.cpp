// Tests of the main thread's queue: work from other threads runs on the main thread, in order, and
// synchronous callers get its result or its error.
#include "platform/main_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// This is only an upper bound: the loop returns as soon as its condition holds, so a passing test
// does not wait this long.
constexpr std::chrono::seconds kPatience{30};

TEST(MainQueue, SyncWorkFromManyThreadsRunsOnTheMainThreadInOrder) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  // Touched only by work running on the main thread.
  std::vector<std::pair<int, int>> ran;
  bool all_on_main = true;
  int finished = 0;

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        // The caller is blocked until its work has run, so a thread cannot queue call i + 1 before
        // call i is done. That gives the order checked below for each thread.
        platform::dispatch_sync_main([&, t, i] {
          all_on_main = all_on_main && platform::is_main_thread();
          ran.emplace_back(t, i);
        });
      }
      // The count is raised and read on the main thread only, so it needs no lock. Being queued
      // after the thread's last synchronous call, it also marks that all 50 have run.
      platform::dispatch_async_main([&finished] { ++finished; });
    });
  }
  // This has to come before the joins: the threads wait for work that only this loop runs, so
  // joining first would block for ever.
  EXPECT_TRUE(platform::run_main_queue_until([&finished] { return finished == kThreads; }, kPatience));
  for (std::thread& thread : threads) {
    thread.join();
  }

  EXPECT_TRUE(all_on_main);
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kThreads * kCalls));
  // Holds the next call number expected from each thread. Threads may interleave freely: (0,0),
  // (1,0), (0,1) passes, while (0,1) ahead of (0,0) fails.
  std::vector<int> next(kThreads, 0);
  for (const auto& [thread, call] : ran) {
    EXPECT_EQ(call, next[thread]++);
  }
}

TEST(MainQueue, SyncCallerReceivesTheWorkError) {
  bool caught = false;
  bool finished = false;
  std::thread caller([&] {
    try {
      platform::dispatch_sync_main([] { throw std::runtime_error("failed on the main thread"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    // Queued after the catch block, so the loop ends whether or not the error arrived. The plain
    // flag for the caught error is read only after the join, which makes the caller's write
    // visible here.
    platform::dispatch_async_main([&finished] { finished = true; });
  });
  EXPECT_TRUE(platform::run_main_queue_until([&finished] { return finished; }, kPatience));
  caller.join();
  EXPECT_TRUE(caught);
}

TEST(MainQueue, MainThreadRunsItsOwnWorkOnlyFromTheLoop) {
  bool ran = false;
  // Waiting on the main thread for its own queue could never end, so the call has to throw before
  // the work runs.
  EXPECT_THROW(platform::dispatch_sync_main([&ran] { ran = true; }), std::logic_error);
  EXPECT_FALSE(ran);

  std::vector<int> order;
  // The inner work is queued only when the outer one runs, by which time 2 is already waiting; 3
  // therefore comes last. Running one item gives {1}, and the next run takes the remaining two.
  platform::dispatch_async_main([&order] {
    order.push_back(1);
    platform::dispatch_async_main([&order] { order.push_back(3); });
  });
  platform::dispatch_async_main([&order] { order.push_back(2); });
  EXPECT_EQ(platform::run_main_queue_pending(1), 1u);
  EXPECT_EQ(order, (std::vector<int>{1}));
  EXPECT_EQ(platform::run_main_queue_pending(), 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(platform::run_main_queue_until([] { return false; }, std::chrono::milliseconds(1)));
}

}  // namespace
