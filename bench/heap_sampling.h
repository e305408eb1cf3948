// Heap measurements shared by the benchmarks: the heap in use, the peak an operation
// reaches while it runs, and one timed run with its peak.
#pragma once

#include <functional>

namespace kestro {

// Heap bytes in use in MiB (arena blocks and mapped blocks, which large planes are).
double heap_in_use_mib();

// Runs `work` while another thread samples the heap every 0.2 ms; returns the most heap in
// use at a time beyond what was in use before, in MiB.
double peak_heap_mib(const std::function<void()>& work);

struct Measured {
  double ms = 0;
  double peak_mib = 0;
};

// Runs `work` once, timed, with the most heap it held beyond what was in use before.
Measured measure(const std::function<void()>& work);

}  // namespace kestro
