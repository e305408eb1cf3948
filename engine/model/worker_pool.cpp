// The worker pool: a queue of fan-outs that want workers, workers that sleep until one does,
// and callers that take their own jobs and wait only for those others took.
#include "model/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>

#include "model/environment.h"

namespace kestro {

namespace {

constexpr std::size_t kNoFailure = std::numeric_limits<std::size_t>::max();
// How deep the current thread is in fan-outs of a pool: it counts as working while above 0.
thread_local std::size_t t_fanout_depth = 0;

}  // namespace

// One fan-out, owned by its caller's stack frame. The caller does not return before every
// helper that joined has left (helpers_inside back to 0 under the pool's mutex, after the
// batch has left the queue), so a helper never touches a batch that is gone.
struct WorkerPool::Batch {
  const std::function<void(std::size_t)>* job = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  std::size_t helpers_wanted = 0;  // the rest guarded by the pool's mutex
  std::size_t helpers_joined = 0;
  std::size_t helpers_inside = 0;
  std::condition_variable helpers_left;
  std::mutex failure_mutex;
  std::size_t failed_job = kNoFailure;
  std::exception_ptr failure;

  bool has_jobs_left() const { return next.load(std::memory_order_relaxed) < count; }

  // Takes jobs until none is left.
  void work() {
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      try {
        (*job)(i);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (i < failed_job) {
          failed_job = i;
          failure = std::current_exception();
        }
      }
    }
  }
};

// Counts the current thread as working for the pool while it is inside a fan-out.
class WorkerPool::Working {
 public:
  explicit Working(WorkerPool& pool) : pool_(pool) {
    if (t_fanout_depth++ != 0) return;
    const std::lock_guard lock(pool_.mutex_);
    pool_.most_working_ = std::max(pool_.most_working_, ++pool_.working_);
  }
  ~Working() {
    if (--t_fanout_depth != 0) return;
    const std::lock_guard lock(pool_.mutex_);
    --pool_.working_;
  }
  Working(const Working&) = delete;
  Working& operator=(const Working&) = delete;

 private:
  WorkerPool& pool_;
};

WorkerPool::WorkerPool(std::size_t workers, const StartThread& start) {
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    std::function<void()> body = [this] { work_until_stopped(); };
    try {
      threads_.push_back(start ? start(std::move(body)) : std::thread(std::move(body)));
    } catch (...) {
      // The threads started share the work, and callers do what they leave.
      break;
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

std::size_t WorkerPool::workers() const { return threads_.size(); }

WorkerPoolCounts WorkerPool::counts() const {
  const std::lock_guard lock(mutex_);
  return {threads_.size(), most_working_};
}

void WorkerPool::work_until_stopped() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    --idle_;
    if (stopping_) return;
    Batch* batch = waiting_.front();
    if (!batch->has_jobs_left()) {
      waiting_.pop_front();
      continue;
    }
    if (++batch->helpers_joined == batch->helpers_wanted) waiting_.pop_front();
    ++batch->helpers_inside;
    lock.unlock();
    {
      const Working working(*this);
      batch->work();
    }
    lock.lock();
    // Notified under the lock: the caller cannot see the count at 0, return and destroy the
    // batch before this thread has let go of the mutex.
    if (--batch->helpers_inside == 0) batch->helpers_left.notify_all();
  }
}

void WorkerPool::run(std::size_t count, std::size_t threads,
                     const std::function<void(std::size_t)>& job,
                     const std::function<void()>& while_waiting, std::chrono::milliseconds tick) {
  if (count == 0) return;
  const Working working(*this);
  Batch batch;
  batch.job = &job;
  batch.count = count;
  batch.helpers_wanted = std::min({std::max<std::size_t>(threads, 1), count, threads_.size() + 1}) - 1;
  if (batch.helpers_wanted > 0) {
    std::size_t wake = 0;
    {
      const std::lock_guard lock(mutex_);
      waiting_.push_back(&batch);
      wake = std::min(batch.helpers_wanted, idle_);
    }
    for (std::size_t i = 0; i < wake; ++i) wake_.notify_one();
  }
  batch.work();
  if (batch.helpers_wanted > 0) wait_for_helpers(batch, while_waiting, tick);
  if (batch.failure) std::rethrow_exception(batch.failure);
}

void WorkerPool::wait_for_helpers(Batch& batch, const std::function<void()>& while_waiting,
                                  std::chrono::milliseconds tick) {
  std::exception_ptr waiting_failure;
  std::unique_lock lock(mutex_);
  const auto queued = std::find(waiting_.begin(), waiting_.end(), &batch);
  if (queued != waiting_.end()) waiting_.erase(queued);
  const auto all_left = [&batch] { return batch.helpers_inside == 0; };
  while (!all_left()) {
    if (!while_waiting || waiting_failure) {
      batch.helpers_left.wait(lock, all_left);
      break;
    }
    if (batch.helpers_left.wait_for(lock, tick, all_left)) break;
    lock.unlock();
    try {
      while_waiting();
    } catch (...) {
      waiting_failure = std::current_exception();
    }
    lock.lock();
  }
  lock.unlock();
  if (waiting_failure) std::rethrow_exception(waiting_failure);
}

namespace {

std::atomic<WorkerPool*> g_engine_pool{nullptr};

// The process's pool, known to engine_worker_pool_counts while it lives.
struct EnginePool {
  WorkerPool pool;
  EnginePool() : pool(std::size_t(hardware_worker_threads() - 1)) { g_engine_pool.store(&pool); }
  ~EnginePool() { g_engine_pool.store(nullptr); }
};

}  // namespace

WorkerPool& engine_worker_pool() {
  static EnginePool engine;
  return engine.pool;
}

WorkerPoolCounts engine_worker_pool_counts() {
  const WorkerPool* pool = g_engine_pool.load();
  return pool != nullptr ? pool->counts() : WorkerPoolCounts{};
}

}  // namespace kestro
