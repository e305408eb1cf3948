// The block runner of the motion blur: units of work (rows, strips, lines) claimed in blocks
// of consecutive units by the calling thread and up to 15 workers of the engine's pool, with
// progress and cancellation on the calling thread.
#pragma once

#include <cstdint>
#include <functional>

#include "filters/filter_progress.h"

namespace kestro {

// Computes the units [first, end); may be called concurrently for disjoint ranges.
using FilterBlockFunction = std::function<void(std::int32_t first, std::int32_t end)>;

// Runs `count` units. A job whose max(1, work_per_unit) x count is below 2^22 runs on the
// calling thread alone; a larger one on up to min(count, available_workers, 16) threads (the
// calling thread and idle workers of the engine's pool) passed through
// max_blocking_fanout_workers. Reports (finished units, max(1, count), stage) from the calling
// thread only: 0 first, after each of its own blocks, every 20 ms while it waits, and count at
// the end. Returns or throws only after every block has ended; rethrows a block's exception
// (the calling thread's first, else the lowest worker's) and FilterCancelled.
void run_filter_blocks(std::int32_t count, std::uint64_t work_per_unit,
                       const FilterProgress* progress, FilterProgressStage stage,
                       const FilterBlockFunction& block, int available_workers);

// The same with hardware_worker_threads() as the available workers.
void run_filter_blocks(std::int32_t count, std::uint64_t work_per_unit,
                       const FilterProgress* progress, FilterProgressStage stage,
                       const FilterBlockFunction& block);

}  // namespace kestro
