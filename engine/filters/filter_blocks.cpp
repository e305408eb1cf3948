// The motion blur's block runner: a shared 64-bit claim counter, workers of the engine's pool,
// progress and cancellation on the calling thread.
#include "filters/filter_blocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <thread>

#include "model/environment.h"
#include "model/worker_pool.h"

namespace kestro {
namespace {

constexpr std::uint64_t kSmallJob = std::uint64_t{1} << 22;
constexpr int kMaxThreads = 16;
constexpr std::chrono::milliseconds kWaitSlice{20};

// Shared by the threads of one run and owned by the calling thread. The claim counter is 64
// bits wide: every thread keeps adding a chunk past the end, which a 32-bit counter near
// the int range could wrap back into claimed units.
struct RunState {
  std::atomic<std::int64_t> next_unit{0};
  std::atomic<std::int64_t> finished_units{0};
  std::atomic<bool> cancel_requested{false};
  std::int64_t chunk = 1;
  std::int64_t count = 0;
};

// Claims the next block and runs it; false when no work is left.
bool claim_and_run(RunState& state, const FilterBlockFunction& block) {
  const std::int64_t start = state.next_unit.fetch_add(state.chunk);
  if (start >= state.count) return false;
  const std::int64_t end = std::min(start + state.chunk, state.count);
  block(static_cast<std::int32_t>(start), static_cast<std::int32_t>(end));
  state.finished_units.fetch_add(end - start);
  return true;
}

int finished(const RunState& state) { return static_cast<int>(state.finished_units.load()); }

}  // namespace

void run_filter_blocks(std::int32_t count, std::uint64_t work_per_unit,
                       const FilterProgress* progress, FilterProgressStage stage,
                       const FilterBlockFunction& block, int available_workers) {
  if (count < 1) {
    report_filter_progress(progress, 1, 1, stage);
    return;
  }
  const int total = count;
  const bool listens = progress != nullptr && progress->callback;
  RunState state;
  state.count = count;
  int workers = 1;
  const std::uint64_t per_unit = std::max<std::uint64_t>(1, work_per_unit);
  // The product saturates rather than wraps: an estimate past 2^64 is a big job all the same.
  const bool small = per_unit < kSmallJob && per_unit * static_cast<std::uint64_t>(count) < kSmallJob;
  if (!small) {
    int requested = std::min(count, available_workers);
    requested = std::max(std::min(requested, kMaxThreads), 1);
    workers = max_blocking_fanout_workers(requested);
    if (workers > 1) {
      state.chunk = std::max<std::int64_t>(1, count / (std::int64_t{workers} * 8));
    } else {
      workers = 1;
    }
  }

  if (listens) report_filter_progress(progress, 0, total, stage);
  // Each of the threads claiming blocks is one job; the calling thread reports after each of
  // its blocks. A failure stops the claiming everywhere; the calling thread's own is kept
  // apart, to be raised before the workers'.
  const std::thread::id caller = std::this_thread::get_id();
  std::exception_ptr caller_failure;
  const auto claim_blocks = [&](std::size_t) {
    const bool on_caller = std::this_thread::get_id() == caller;
    try {
      while (!state.cancel_requested.load() && claim_and_run(state, block)) {
        if (on_caller && listens) report_filter_progress(progress, finished(state), total, stage);
      }
    } catch (...) {
      state.cancel_requested.exchange(true);
      if (!on_caller) throw;
      caller_failure = std::current_exception();
    }
  };
  if (workers > 1) {
    const auto report_while_waiting = [&] {
      if (state.cancel_requested.load()) return;
      try {
        report_filter_progress(progress, finished(state), total, stage);
      } catch (...) {
        state.cancel_requested.exchange(true);
        throw;
      }
    };
    const auto threads = static_cast<std::size_t>(workers);
    try {
      engine_worker_pool().run(threads, threads, claim_blocks,
                               listens ? std::function<void()>(report_while_waiting) : nullptr, kWaitSlice);
    } catch (...) {
      if (caller_failure) std::rethrow_exception(caller_failure);
      throw;
    }
  } else {
    claim_blocks(0);
  }
  if (caller_failure) std::rethrow_exception(caller_failure);
  report_filter_progress(progress, count, total, stage);
}

void run_filter_blocks(std::int32_t count, std::uint64_t work_per_unit,
                       const FilterProgress* progress, FilterProgressStage stage,
                       const FilterBlockFunction& block) {
  run_filter_blocks(count, work_per_unit, progress, stage, block, hardware_worker_threads());
}

}  // namespace kestro
