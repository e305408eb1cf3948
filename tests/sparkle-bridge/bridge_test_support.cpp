// Helpers for driving the update bridge from a test's main thread.
#include "sparkle-bridge/bridge_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "dazo_sparkle.h"
#include "platform/main_queue.h"

namespace {
constexpr std::chrono::seconds kPatience{30};
}  // namespace

void pump_until(const std::function<bool()>& done) {
  EXPECT_TRUE(platform::run_main_queue_until(done, kPatience)) << "the main queue never reached the state";
}

void pump_all() { platform::run_main_queue_pending(); }

void BridgeTest::TearDown() { pump_all(); }

int call_from_second_thread(int (*function)(), bool* ran_off_main) {
  bool finished = false;  // written and read on the main thread only
  int result = -1;
  bool off_main = false;
  std::thread caller([&] {
    off_main = !platform::is_main_thread();
    result = function();
    platform::dispatch_async_main([&finished] { finished = true; });
  });
  if (!platform::run_main_queue_until([&finished] { return finished; }, kPatience)) {
    // The caller is stuck waiting for the main thread; nothing sensible is left to do.
    std::fprintf(stderr, "a call from a second thread did not finish\n");
    std::abort();
  }
  caller.join();
  if (ran_off_main != nullptr) {
    *ran_off_main = off_main;
  }
  return result;
}

std::string last_error() {
  char buffer[4096];
  dazo_sparkle_error(buffer, sizeof buffer);
  return buffer;
}
