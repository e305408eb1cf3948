// Independent jobs of one call shared out among the engine's worker pool.
#include "model/parallel_jobs.h"

#include <algorithm>
#include <exception>

#include "model/environment.h"
#include "model/worker_pool.h"

namespace kestro {

namespace {

constexpr std::size_t kMaxWorkers = 16;
// Work below a megabyte's decoding or encoding is not worth handing to other threads.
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
  if (workers > 1 && count > 1) {
    engine_worker_pool().run(count, workers, job);
    return;
  }
  std::exception_ptr failure;
  for (std::size_t i = 0; i < count; ++i) {
    try {
      job(i);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kestro
