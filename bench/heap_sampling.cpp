// Heap sampling for the benchmarks.
#include "heap_sampling.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace kestro {

double heap_in_use_mib() {
  const struct mallinfo2 info = mallinfo2();
  // Large blocks that malloc maps directly are missing from uordblks, so hblkhd is added.
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double peak_heap_mib(const std::function<void()>& work) {
  const double before = heap_in_use_mib();
  std::atomic<bool> done{false};
  // Starting at the baseline keeps the result from going below zero when work frees memory.
  std::atomic<double> peak{before};
  std::thread sampler([&] {
    while (!done.load()) {
      peak = std::max(peak.load(), heap_in_use_mib());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  work();
  // Catches memory still held at the end that fell between two samples.
  const double after = heap_in_use_mib();
  done = true;
  sampler.join();
  // With 100 before, a sampled 160 and 130 after, this gives 60.
  return std::max(peak.load(), after) - before;
}

Measured measure(const std::function<void()>& work) {
  Measured result;
  result.peak_mib = peak_heap_mib([&] {
    // The clock runs inside the sampled call, so starting and joining the sampler thread stays out
    // of ms.
    const auto start = std::chrono::steady_clock::now();
    work();
    result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  });
  return result;
}

}  // namespace kestro
