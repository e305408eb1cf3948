// The main thread's work queue: work handed to the main thread from any thread, and the loop that runs it.
//
// The main thread is the process's initial thread. Nothing runs queued work by itself: the program's
// main thread runs it inside run_main_queue_until or run_main_queue_pending, the way an application's
// main run loop would.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>

#include "platform/export.h"

namespace platform PLATFORM_API {

// True on the process's initial thread.
PLATFORM_API bool is_main_thread() noexcept;

// Queues `work` to run on the main thread and returns at once.
PLATFORM_API void dispatch_async_main(std::function<void()> work);

// Queues `work` and waits until the main thread has run it; an exception thrown by `work` is rethrown
// here. Throws std::logic_error when called on the main thread itself, which would wait for itself.
// The caller blocks for as long as the main thread does not run its queue.
PLATFORM_API void dispatch_sync_main(std::function<void()> work);

// The main thread's loop: runs queued work in order until `done()` answers true, asking before every wait
// and after every task, or until `timeout` passes. Returns the last answer of `done()`. A thread
// that makes `done()` true must also queue work (empty work will do) so the loop wakes up to ask.
// Main thread only; an exception thrown by queued asynchronous work propagates to the caller.
PLATFORM_API bool run_main_queue_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Runs queued work, including work queued meanwhile, until the queue is empty or `limit` tasks have run;
// returns how many ran. Never waits. Main thread only.
PLATFORM_API std::size_t run_main_queue_pending(std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace platform
