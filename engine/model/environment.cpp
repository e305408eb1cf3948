// Lookups of the process environment and the engine's worker count.
#include "model/environment.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace kestro {

namespace {

constexpr long kMaxWorkerThreads = 256;

std::atomic<int> g_blocking_fanout_budget{-1};

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
  if (name == nullptr) return std::nullopt;
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool environment_variable_is_set(const char* name) {
  return name != nullptr && std::getenv(name) != nullptr;
}

int worker_count_from_setting(const std::optional<std::string>& setting, unsigned hardware) {
  const int base = hardware < 2 ? 1 : static_cast<int>(std::min<unsigned>(hardware, INT_MAX));
  if (!setting) return base;
  const char* text = setting->c_str();
  char* end = nullptr;
  errno = 0;
  // strtol saturates at LONG_MAX for longer digit runs, which the cap turns into 256.
  const long value = std::strtol(text, &end, 10);
  if (end == text || value < 1) return base;
  return static_cast<int>(std::min(value, kMaxWorkerThreads));
}

unsigned usable_hardware_threads() {
  unsigned hardware = std::thread::hardware_concurrency();
#if defined(__linux__)
  // A process held to some of the machine's processors (taskset, a container's cpuset) runs
  // no faster on more threads than it has processors, and pays for every extra one.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0 && (hardware == 0 || unsigned(count) < hardware)) hardware = unsigned(count);
  }
#endif
  return hardware;
}

int hardware_worker_threads() {
  static const int threads =
      worker_count_from_setting(environment_variable("KESTRO_RENDER_THREADS"), usable_hardware_threads());
  return threads;
}

int max_blocking_fanout_workers(int requested) { return requested; }

BlockingFanoutBudgetScope::BlockingFanoutBudgetScope(int budget)
    : previous_budget_(budget >= 0 ? g_blocking_fanout_budget.exchange(budget)
                                   : g_blocking_fanout_budget.load()) {}

BlockingFanoutBudgetScope::~BlockingFanoutBudgetScope() {
  g_blocking_fanout_budget.store(previous_budget_);
}

int BlockingFanoutBudgetScope::current_budget() { return g_blocking_fanout_budget.load(); }

int idle_prespawned_pool_workers() { return INT_MAX; }

}  // namespace kestro
