// Helpers for driving the update bridge from a test's main thread.
//
// The bridge keeps process-wide state for the life of the process; ctest runs every test in a process of
// its own, and the tests of a file also pass when run one after another in file order.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Base of the bridge tests: runs whatever a test left queued for the main thread, so that the next test in
// the same process starts from an empty queue.
class BridgeTest : public ::testing::Test {
 protected:
  void TearDown() override;
};

// Runs the main queue until `done()` is true; fails the test (and stops waiting) after 30 seconds.
void pump_until(const std::function<bool()>& done);

// Runs everything queued for the main thread, including what that queues in turn.
void pump_all();

// Calls `function` on a new thread while this thread runs the main queue, and returns its result.
// Records whether the call ran off the main thread in `ran_off_main` when given.
int call_from_second_thread(int (*function)(), bool* ran_off_main = nullptr);

// The bridge's last error text.
std::string last_error();
