// The main-thread hop of the bridge's control functions.
#include "main_thread_hop.h"

#include "platform/main_queue.h"

namespace {

int run_guarded(int (*work)()) noexcept {
  try {
    return work();
  } catch (...) {
    return 0;
  }
}

}  // namespace

int dazo_run_on_main_thread(int (*work)()) noexcept {
  if (platform::is_main_thread()) {
    return run_guarded(work);
  }
  int result = 0;
  try {
    // Capturing result by reference is sound because dispatch_sync_main returns normally only
    // after the work has finished. The catch below covers a failed hand-over, since run_guarded
    // has already turned exceptions into 0.
    platform::dispatch_sync_main([&result, work] { result = run_guarded(work); });
  } catch (...) {
    return 0;
  }
  return result;
}
