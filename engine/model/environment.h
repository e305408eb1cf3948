// Lookups of the process environment, the engine's only run-time configuration, and the
// worker count that blocking fan-outs derive from it.
#pragma once

#include <optional>
#include <string>

#include "model/export.h"

namespace kestro KESTRO_API {

// The variable's value (possibly empty); no value when the name is null or the variable
// is not set. Reads the environment at every call.
std::optional<std::string> environment_variable(const char* name);

// True when the variable is set, whatever its value (an empty value counts as set).
bool environment_variable_is_set(const char* name);

// Worker threads
// ==============

// The engine's worker count, computed on the first call and fixed for the process: the
// KESTRO_RENDER_THREADS setting when it reads as a decimal of at least 1 (capped at 256),
// else usable_hardware_threads() (at least 1, not capped). Never throws.
int hardware_worker_threads();

// The machine's hardware concurrency, or fewer: the processors the process may run on when
// the system tells them (0 when neither can be told).
unsigned usable_hardware_threads();

// What hardware_worker_threads computes from a setting and a hardware concurrency: the
// setting is parsed like strtol in base 10 (leading blanks and a sign accepted, the text
// after the digits ignored); no digits or a value below 1 give the hardware count.
int worker_count_from_setting(const std::optional<std::string>& setting, unsigned hardware);

// The hook every blocking fan-out passes its clamped worker count through; returns it
// unchanged.
int max_blocking_fanout_workers(int requested);

// Saves and restores the process-wide fan-out budget (initially -1) around a scope. A
// negative budget leaves the current one in force. Scopes nest last in, first out.
class BlockingFanoutBudgetScope {
 public:
  explicit BlockingFanoutBudgetScope(int budget);
  ~BlockingFanoutBudgetScope();
  BlockingFanoutBudgetScope(const BlockingFanoutBudgetScope&) = delete;
  BlockingFanoutBudgetScope& operator=(const BlockingFanoutBudgetScope&) = delete;

  // The budget in force now.
  static int current_budget();

 private:
  int previous_budget_;
};

// The engine keeps no pool, so no pool worker ever waits: the largest int.
int idle_prespawned_pool_workers();

}  // namespace kestro
