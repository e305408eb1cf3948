// The worker pool: fan-outs nested three deep, call after call, run every job once on no more
// threads than the pool's workers and the caller, start no thread after the pool's own, raise
// the failure of the lowest job, finish when every worker waits inside a nested fan-out, and
// leave the work to the caller when threads cannot be started. The checks count; none depends
// on how the threads are scheduled. This program runs with KESTRO_RENDER_THREADS=4.
#include "model/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "model/environment.h"
#include "model/parallel_jobs.h"

namespace kestro {
namespace {

// The most threads at once inside jobs, counted by the jobs themselves: a thread counts from
// entering its outermost job to leaving it.
class ThreadsInJobs {
 public:
  class Inside {
   public:
    explicit Inside(ThreadsInJobs& count) : count_(count) {
      if (depth()++ != 0) return;
      const std::size_t now = ++count_.now_;
      std::size_t most = count_.most_.load();
      while (now > most && !count_.most_.compare_exchange_weak(most, now)) {
      }
    }
    ~Inside() {
      if (--depth() == 0) --count_.now_;
    }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

   private:
    static int& depth() {
      thread_local int value = 0;
      return value;
    }
    ThreadsInJobs& count_;
  };

  std::size_t most() const { return most_.load(); }

 private:
  std::atomic<std::size_t> now_{0};
  std::atomic<std::size_t> most_{0};
};

// Jobs nested three deep: `outer` jobs each fanning out `middle` jobs, each fanning out
// `inner` jobs, all asking for `threads` threads. Every innermost job counts its run.
struct NestedFanOut {
  std::size_t outer = 6, middle = 5, inner = 7, threads = 4;

  template <typename Run>
  std::vector<int> run(const Run& fan_out, ThreadsInJobs& threads_in_jobs) const {
    std::vector<std::atomic<int>> runs(outer * middle * inner);
    fan_out(outer, threads, [&](std::size_t o) {
      const ThreadsInJobs::Inside in_outer(threads_in_jobs);
      fan_out(middle, threads, [&, o](std::size_t m) {
        const ThreadsInJobs::Inside in_middle(threads_in_jobs);
        fan_out(inner, threads, [&, o, m](std::size_t i) {
          const ThreadsInJobs::Inside in_inner(threads_in_jobs);
          ++runs[(o * middle + m) * inner + i];
        });
      });
    });
    std::vector<int> counts;
    for (const std::atomic<int>& r : runs) counts.push_back(r.load());
    return counts;
  }
};

TEST(WorkerPool, NestedFanOutsRunEveryJobOnceWithinTheWorkers) {
  const NestedFanOut nested;
  const std::vector<int> once(nested.outer * nested.middle * nested.inner, 1);
  // A pool of its own, with three workers.
  {
    WorkerPool pool(3);
    ASSERT_EQ(pool.workers(), 3u);
    ThreadsInJobs threads_in_jobs;
    for (int call = 0; call < 40; ++call) {
      SCOPED_TRACE(call);
      ASSERT_EQ(nested.run([&](std::size_t n, std::size_t t, const std::function<void(std::size_t)>& job) {
                  pool.run(n, t, job);
                }, threads_in_jobs),
                once);
    }
    EXPECT_EQ(pool.counts().threads_started, 3u);
    EXPECT_LE(pool.counts().most_working_at_once, 4u);
    EXPECT_GE(pool.counts().most_working_at_once, 1u);
    EXPECT_LE(threads_in_jobs.most(), 4u);
  }
  // The engine's pool through run_parallel_jobs: hardware_worker_threads() threads in all,
  // however many each fan-out asks for.
  ASSERT_EQ(hardware_worker_threads(), 4);
  ThreadsInJobs threads_in_jobs;
  NestedFanOut greedy = nested;
  greedy.threads = 16;
  for (int call = 0; call < 40; ++call) {
    SCOPED_TRACE(call);
    ASSERT_EQ(greedy.run([](std::size_t n, std::size_t t, const std::function<void(std::size_t)>& job) {
                run_parallel_jobs(n, t, job);
              }, threads_in_jobs),
              once);
    EXPECT_EQ(engine_worker_pool_counts().threads_started, 3u);
  }
  EXPECT_LE(engine_worker_pool_counts().most_working_at_once, 4u);
  EXPECT_LE(threads_in_jobs.most(), 4u);
}

// Every job runs, failing or not, and the failure of the lowest index is raised, also from
// nested fan-outs and with one thread.
TEST(WorkerPool, EveryJobRunsAndTheLowestFailureIsRaised) {
  constexpr std::size_t kJobs = 50;
  std::set<std::size_t> every;
  for (std::size_t i = 0; i < kJobs; ++i) every.insert(i);
  struct Case {
    const char* name;
    std::set<std::size_t> failing;
    std::size_t threads;
  };
  const Case cases[] = {
      {"none", {}, 4},     {"first", {0}, 4},         {"last", {49}, 4},
      {"all", every, 4},   {"several", {31, 7, 12}, 4}, {"several, one thread", {31, 7, 12}, 1},
  };
  WorkerPool pool(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool nested : {false, true}) {
      SCOPED_TRACE(nested ? "nested" : "flat");
      std::vector<std::atomic<int>> runs(kJobs);
      std::string raised;
      try {
        const auto job = [&](std::size_t i) {
          ++runs[i];
          if (c.failing.count(i) != 0) throw std::runtime_error("job " + std::to_string(i));
        };
        if (nested) {
          // Each outer job runs ten of the jobs in a fan-out of its own; its failure is theirs.
          pool.run(kJobs / 10, c.threads, [&](std::size_t o) {
            pool.run(10, c.threads, [&](std::size_t i) { job(o * 10 + i); });
          });
        } else {
          pool.run(kJobs, c.threads, job);
        }
      } catch (const std::runtime_error& e) {
        raised = e.what();
      }
      for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
      EXPECT_EQ(raised, c.failing.empty() ? "" : "job " + std::to_string(*c.failing.begin()));
    }
  }
  // The same rule through run_parallel_jobs, on the engine's pool and on the calling thread.
  for (const std::size_t workers : {1u, 4u}) {
    std::vector<std::atomic<int>> runs(20);
    EXPECT_THROW(
        {
          try {
            run_parallel_jobs(20, workers, [&](std::size_t i) {
              ++runs[i];
              if (i == 13 || i == 5 || i == 17) throw std::out_of_range(std::to_string(i));
            });
          } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), "5");
            throw;
          }
        },
        std::out_of_range);
    for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
  }
}

// All four threads (the caller and the three workers) are held in one outer job each until all
// are, so that every worker is inside a job when the jobs fan out again, two levels deep: no
// worker is left to help, and each thread finishes its nested fan-outs alone.
TEST(WorkerPool, FanOutsFinishWhenEveryWorkerIsInsideOne) {
  WorkerPool pool(3);
  ASSERT_EQ(pool.workers(), 3u);
  constexpr std::size_t kThreads = 4;
  std::mutex mutex;
  std::condition_variable all_in;
  std::size_t entered = 0;
  std::set<std::thread::id> outer_threads;
  std::vector<std::atomic<int>> runs(kThreads * 8 * 8);
  pool.run(kThreads, kThreads, [&](std::size_t o) {
    {
      std::unique_lock lock(mutex);
      ++entered;
      outer_threads.insert(std::this_thread::get_id());
      all_in.notify_all();
      all_in.wait(lock, [&] { return entered == kThreads; });
    }
    pool.run(8, kThreads, [&, o](std::size_t m) {
      pool.run(8, kThreads, [&, o, m](std::size_t i) { ++runs[(o * 8 + m) * 8 + i]; });
    });
  });
  EXPECT_EQ(outer_threads.size(), kThreads);
  for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
  EXPECT_EQ(pool.counts().threads_started, 3u);
  EXPECT_EQ(pool.counts().most_working_at_once, kThreads);
}

// A pool whose threads cannot all be started works with those that were; with none, the
// calling thread runs every job.
TEST(WorkerPool, ThreadsThatCannotStartLeaveTheirShareToTheCaller) {
  for (const std::size_t startable : {0u, 1u}) {
    SCOPED_TRACE(startable);
    std::size_t started = 0;
    WorkerPool pool(3, [&](std::function<void()> body) {
      if (started == startable) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++started;
      return std::thread(std::move(body));
    });
    EXPECT_EQ(pool.workers(), startable);
    const NestedFanOut nested;
    ThreadsInJobs threads_in_jobs;
    std::set<std::thread::id> threads;
    std::mutex mutex;
    for (int call = 0; call < 10; ++call) {
      EXPECT_EQ(nested.run([&](std::size_t n, std::size_t t, const std::function<void(std::size_t)>& job) {
                  pool.run(n, t, [&](std::size_t i) {
                    {
                      const std::lock_guard lock(mutex);
                      threads.insert(std::this_thread::get_id());
                    }
                    job(i);
                  });
                }, threads_in_jobs),
                std::vector<int>(nested.outer * nested.middle * nested.inner, 1));
    }
    EXPECT_EQ(pool.counts().threads_started, startable);
    EXPECT_LE(threads.size(), startable + 1);
    EXPECT_LE(threads_in_jobs.most(), startable + 1);
    if (startable == 0) {
      EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
  }
}

}  // namespace
}  // namespace kestro
