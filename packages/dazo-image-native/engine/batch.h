// Running many conversions on a small pool of worker threads.
#pragma once

#include "dazo_image_native.h"

namespace dazo::image {

// Workers for a batch: threads when positive (at most h, the hardware thread count, when that is
// known), else from h (1 when h < 2, h - 1 up to 4, else 4); never more than count.
int batch_worker_count(int threads, unsigned hardware_threads, int count);

// Runs operations[0..count) on batch_worker_count workers; each index is claimed once, its result
// written to results[i], then callback (when non-null) is called on that worker with
// (i, &results[i], user_data). count >= 1; threads is 0..count. Returns 0 once every item is done.
// Throws std::system_error ("thread constructor failed") when a worker cannot start; the workers
// already running are joined first and finish every item.
int process_batch(const DazoImageOperation* operations, int count, int threads, DazoImageResult* results,
                  DazoImageBatchCallback callback, void* user_data);

}  // namespace dazo::image
