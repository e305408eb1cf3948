// The main thread's work queue and the loop that runs it.
#include "platform/main_queue.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/main_thread_check.h"

namespace platform {
namespace {

// The state of one dispatch_sync_main call; it lives on the waiting thread's stack.
struct SyncCall {
  bool finished = false;
  std::exception_ptr error;
};

struct Entry {
  std::function<void()> work;
  SyncCall* sync = nullptr;  // null for asynchronous work
};

struct MainQueue {
  std::mutex mutex;
  std::condition_variable work_arrived;
  std::condition_variable sync_finished;
  std::deque<Entry> entries;
};

// Never destroyed: threads may still queue work or wait while the process exits.
MainQueue& main_queue() {
  static MainQueue* const queue = new MainQueue;
  return *queue;
}

// Runs one entry taken off the queue, outside the queue's lock.
void run_entry(MainQueue& queue, Entry entry) {
  if (entry.sync == nullptr) {
    entry.work();
    return;
  }
  std::exception_ptr error;
  try {
    entry.work();
  } catch (...) {
    error = std::current_exception();
  }
  // Release what the work holds before the waiting caller goes on.
  entry.work = nullptr;
  {
    std::lock_guard lock(queue.mutex);
    entry.sync->error = error;
    entry.sync->finished = true;
  }
  queue.sync_finished.notify_all();
}

Entry take_front(MainQueue& queue) {
  Entry entry = std::move(queue.entries.front());
  queue.entries.pop_front();
  return entry;
}

}  // namespace

bool is_main_thread() noexcept {
  // The initial thread's kernel thread id is the process id.
  return gettid() == getpid();
}

void require_main_thread(const char* operation) noexcept {
  if (is_main_thread()) {
    return;
  }
  std::fprintf(stderr, "platform: %s must be called on the main thread\n", operation);
  std::abort();
}

void dispatch_async_main(std::function<void()> work) {
  MainQueue& queue = main_queue();
  {
    std::lock_guard lock(queue.mutex);
    queue.entries.push_back(Entry{std::move(work), nullptr});
  }
  queue.work_arrived.notify_one();
}

void dispatch_sync_main(std::function<void()> work) {
  if (is_main_thread()) {
    throw std::logic_error("dispatch_sync_main: the main thread cannot wait for its own queue");
  }
  MainQueue& queue = main_queue();
  SyncCall call;
  std::unique_lock lock(queue.mutex);
  queue.entries.push_back(Entry{std::move(work), &call});
  queue.work_arrived.notify_one();
  queue.sync_finished.wait(lock, [&call] { return call.finished; });
  if (call.error) {
    std::rethrow_exception(call.error);
  }
}

bool run_main_queue_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  require_main_thread("run_main_queue_until");
  MainQueue& queue = main_queue();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) {
      return true;
    }
    std::unique_lock lock(queue.mutex);
    if (!queue.work_arrived.wait_until(lock, deadline, [&queue] { return !queue.entries.empty(); })) {
      lock.unlock();
      return done();
    }
    Entry entry = take_front(queue);
    lock.unlock();
    run_entry(queue, std::move(entry));
  }
}

std::size_t run_main_queue_pending(std::size_t limit) {
  require_main_thread("run_main_queue_pending");
  MainQueue& queue = main_queue();
  std::size_t ran = 0;
  while (ran < limit) {
    std::unique_lock lock(queue.mutex);
    if (queue.entries.empty()) {
      break;
    }
    Entry entry = take_front(queue);
    lock.unlock();
    run_entry(queue, std::move(entry));
    ++ran;
  }
  return ran;
}

}  // namespace platform
