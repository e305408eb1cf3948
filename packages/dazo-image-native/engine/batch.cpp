// Running many conversions on a small pool of worker threads.
#include "batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "pipeline.h"
#include "result_record.h"

namespace dazo::image {
namespace {

void run_worker(std::atomic<int>& next, const DazoImageOperation* operations, int count,
                DazoImageResult* results, DazoImageBatchCallback callback, void* user_data) {
  for (;;) {
    const int index = next.fetch_add(1);
    if (index >= count) return;
    const auto start = std::chrono::steady_clock::now();
    const PipelineResult result = process_with_vips(operations[index]);
    const auto end = std::chrono::steady_clock::now();
    write_pipeline_result(result, results[index], elapsed_milliseconds(start, end));
    if (callback != nullptr) callback(index, &results[index], user_data);
  }
}

}  // namespace

int batch_worker_count(int threads, unsigned hardware_threads, int count) {
  int workers = threads;
  // More workers than cores only make every conversion hold its memory longer.
  if (workers > 0 && hardware_threads > 0) workers = std::min(workers, static_cast<int>(std::min(hardware_threads, 4096U)));
  if (workers <= 0) {
    if (hardware_threads < 2) {
      workers = 1;
    } else if (hardware_threads <= 4) {
      workers = static_cast<int>(hardware_threads) - 1;
    } else {
      workers = 4;
    }
  }
  return std::min(workers, count);
}

int process_batch(const DazoImageOperation* operations, int count, int threads, DazoImageResult* results,
                  DazoImageBatchCallback callback, void* user_data) {
  const int workers = batch_worker_count(threads, std::thread::hardware_concurrency(), count);
  std::atomic<int> next{0};
  std::vector<std::jthread> pool;
  pool.reserve(static_cast<std::size_t>(workers));
  // Joined from the last started to the first, also when a start fails; the running workers go
  // on claiming indices until every item is done.
  struct JoinInReverse {
    std::vector<std::jthread>& pool;
    ~JoinInReverse() {
      for (auto it = pool.rbegin(); it != pool.rend(); ++it) {
        it->request_stop();
        if (it->joinable()) it->join();
      }
    }
  } join_all{pool};
  for (int i = 0; i < workers; ++i) {
    try {
      pool.emplace_back(
          [&next, operations, count, results, callback, user_data] {
            run_worker(next, operations, count, results, callback, user_data);
          });
    } catch (const std::system_error& error) {
      throw std::system_error(error.code(), "thread constructor failed");
    }
  }
  return 0;
}

}  // namespace dazo::image
