// Tests of environment lookups.
#include "model/environment.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace kestro {
namespace {

// Covers environment lookups, the worker count worked out from a setting and the hardware, the
// processors a thread may use, and nested fan-out budgets. The lookups depend on process-wide
// variables that the test sets first. The affinity test narrows the calling thread's mask and has
// to put it back, and the budget test relies on each scope restoring the previous value when it
// ends.
TEST(Environment, SetEmptyAndMissingVariables) {
  ASSERT_EQ(setenv("KESTRO_TEST_EMPTY", "", 1), 0);
  ASSERT_EQ(setenv("KESTRO_TEST_VALUE", "4", 1), 0);
  // The variable could have been inherited from the shell that started the tests.
  unsetenv("KESTRO_TEST_MISSING");

  // A variable set to an empty string counts as set, so the result is an optional holding "" and
  // not an empty optional.
  EXPECT_EQ(environment_variable("KESTRO_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_TRUE(environment_variable_is_set("KESTRO_TEST_EMPTY"));
  EXPECT_EQ(environment_variable("KESTRO_TEST_VALUE"), std::optional<std::string>("4"));
  EXPECT_FALSE(environment_variable("KESTRO_TEST_MISSING"));
  EXPECT_FALSE(environment_variable_is_set("KESTRO_TEST_MISSING"));
  EXPECT_FALSE(environment_variable(nullptr));
  EXPECT_FALSE(environment_variable_is_set(nullptr));
}

TEST(WorkerThreads, CountFromSettingAndHardware) {
  struct Case {
    const char* name;
    std::optional<std::string> setting;
    unsigned hardware;
    int expected;
  };
  // A setting is read as a leading decimal number, so "8abc" gives 8. Results of zero or less, or
  // no number, fall back to the hardware count, and an unknown hardware count of 0 becomes 1. The
  // cap of 256 applies to the setting, including one too large for a long.
  const Case cases[] = {
      {"unset", std::nullopt, 8, 8},
      {"unset, hardware unknown", std::nullopt, 0, 1},
      {"unset, one thread", std::nullopt, 1, 1},
      {"unset, many threads are not capped", std::nullopt, 64, 64},
      {"plain", "8", 4, 8},
      {"trailing letters", "8abc", 4, 8},
      {"leading blank", " 12", 4, 12},
      {"plus sign", "+3", 4, 3},
      {"zero", "0", 6, 6},
      {"negative", "-4", 6, 6},
      {"letters only", "abc", 6, 6},
      {"empty", "", 6, 6},
      {"above the cap", "300", 6, 256},
      {"beyond long", "99999999999999999999", 6, 256},
      {"far negative", "-99999999999999999999", 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(worker_count_from_setting(c.setting, c.hardware), c.expected);
  }
  EXPECT_GE(hardware_worker_threads(), 1);
  EXPECT_EQ(hardware_worker_threads(), hardware_worker_threads());
}

// A thread held to one processor counts one, whatever the machine has (the pool's workers
// inherit the mask of the thread that starts them).
TEST(WorkerThreads, UsableThreadsFollowTheProcessorsAllowed) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  // Processor 0 may be outside the allowed set, so the lowest allowed one is searched for. The
  // search ends because a running thread has at least one.
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  // The count has to be taken while the narrow mask is in force; it is compared after the old mask
  // is back.
  const unsigned held = usable_hardware_threads();
  ASSERT_EQ(sched_setaffinity(0, sizeof(allowed), &allowed), 0);
  EXPECT_EQ(held, 1u);
  EXPECT_GE(usable_hardware_threads(), 1u);
  EXPECT_LE(usable_hardware_threads(), std::thread::hardware_concurrency());
}

TEST(WorkerThreads, FanoutHookAndBudgetScopes) {
  // Outside any scope the request of 5 passes unchanged, the idle count is the largest 32-bit int,
  // and a budget of -1 stands for none.
  EXPECT_EQ(max_blocking_fanout_workers(5), 5);
  EXPECT_EQ(idle_prespawned_pool_workers(), 2147483647);
  EXPECT_EQ(BlockingFanoutBudgetScope::current_budget(), -1);
  {
    BlockingFanoutBudgetScope keep(-1);
    EXPECT_EQ(BlockingFanoutBudgetScope::current_budget(), -1);
  }
  {
    BlockingFanoutBudgetScope outer(4);
    {
      BlockingFanoutBudgetScope inner(2);
      // The inner scope replaces the outer 4 with 2, and its end brings the 4 back. The budget
      // does not lower max_blocking_fanout_workers, which still returns 5.
      EXPECT_EQ(BlockingFanoutBudgetScope::current_budget(), 2);
      EXPECT_EQ(max_blocking_fanout_workers(5), 5);
    }
    EXPECT_EQ(BlockingFanoutBudgetScope::current_budget(), 4);
  }
  EXPECT_EQ(BlockingFanoutBudgetScope::current_budget(), -1);
}

}  // namespace
}  // namespace kestro
