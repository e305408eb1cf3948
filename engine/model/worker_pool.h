// The engine's worker threads: one pool for the process, whose workers take the jobs of every
// fan-out, nested ones included.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

// What a pool has done since it was made, for tests and benchmarks.
struct WorkerPoolCounts {
  // Threads the pool has started in all (it starts them once, when it is made).
  std::size_t threads_started = 0;
  // The most threads that were at once inside a fan-out of the pool: callers of run() (a
  // thread that runs nested fan-outs counts once) and workers running jobs.
  std::size_t most_working_at_once = 0;
};

// A fixed set of worker threads that share out the jobs of fan-outs. A fan-out (run) puts its
// jobs where idle workers take them and works on them itself; a job may fan out again on the
// same pool, and its thread then works on the inner jobs while it waits for them. A thread
// that waits has no job of its own fan-out left to take, so no fan-out waits on a worker that
// is busy elsewhere: with every worker inside a nested fan-out, each caller finishes its jobs
// alone. At most the pool's workers and the threads that call run() work at once; one caller
// with its nested fan-outs uses at most workers() + 1 threads.
class WorkerPool {
 public:
  // How the pool starts a thread running `body`; throws when the thread cannot be started.
  using StartThread = std::function<std::thread(std::function<void()> body)>;

  // Starts `workers` threads (with `start`, or std::thread when it is empty). When a thread
  // cannot be started the pool keeps those that did, and fan-outs use fewer.
  explicit WorkerPool(std::size_t workers, const StartThread& start = {});
  // Stops the workers and joins them. No fan-out may be running.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs job(0) .. job(count - 1), each once, on the calling thread and up to `threads` - 1
  // idle workers, the jobs taken in index order. Every job runs even when one fails;
  // afterwards the failure of the lowest index is raised. Once the calling thread has no job
  // left to take and others are still running, it calls `while_waiting` (when given) every
  // `tick` until they end; a failure of `while_waiting` is raised in preference, after the
  // running jobs have ended (it is not called again). Returns only when every job has ended.
  void run(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& job,
           const std::function<void()>& while_waiting = {},
           std::chrono::milliseconds tick = std::chrono::milliseconds(20));

  // The workers the pool has (those it could start).
  std::size_t workers() const;

  WorkerPoolCounts counts() const;

 private:
  struct Batch;
  class Working;

  void work_until_stopped();
  void wait_for_helpers(Batch& batch, const std::function<void()>& while_waiting,
                        std::chrono::milliseconds tick);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Fan-outs that want more workers than have joined them, oldest first.
  std::deque<Batch*> waiting_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::size_t working_ = 0;
  std::size_t most_working_ = 0;
};

// The process's pool: hardware_worker_threads() - 1 workers (the calling thread makes up the
// count), started on first use, stopped and joined when the engine's statics are destroyed (at
// exit, or when a host unloads the library).
WorkerPool& engine_worker_pool();

// The counts of the process's pool; all 0 before anything used it.
WorkerPoolCounts engine_worker_pool_counts();

}  // namespace kestro
