// Worker threads started for one call and joined before it returns.
#include "model/parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <vector>

#include "model/environment.h"

namespace kestro {

namespace {

constexpr std::size_t kMaxWorkers = 16;
// Starting a thread costs about as much as decoding or encoding a megabyte.
constexpr std::uint64_t kMinParallelBytes = 1 << 20;

}  // namespace

std::size_t parallel_workers(std::size_t requested, std::size_t jobs, std::uint64_t work_bytes) {
  if (jobs < 2 || (requested == 0 && work_bytes < kMinParallelBytes) ||
      environment_variable_is_set("KESTRO_RENDER_SINGLE_THREADED")) {
    return 1;
  }
  std::size_t workers = requested != 0 ? requested : std::size_t(hardware_worker_threads());
  workers = std::min({workers, kMaxWorkers, jobs});
  return std::size_t(std::max(1, max_blocking_fanout_workers(static_cast<int>(workers))));
}

void run_parallel_jobs(std::size_t count, std::size_t workers,
                       const std::function<void(std::size_t)>& job) {
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        job(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  std::vector<std::future<void>> helpers;
  if (workers > 1 && count > 1) {
    helpers.reserve(std::min(workers, count) - 1);
    try {
      for (std::size_t t = 1; t < std::min(workers, count); ++t) {
        helpers.push_back(std::async(std::launch::async, work));
      }
    } catch (...) {
      // Fewer threads than asked for: those that started and this one share the jobs.
    }
  }
  work();
  for (std::future<void>& helper : helpers) helper.get();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace kestro
