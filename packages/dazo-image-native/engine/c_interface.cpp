// The five exported C functions of libdazo-image-native.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "batch.h"
#include "dazo_image_native.h"
#include "pipeline.h"
#include "result_record.h"
#include "vips_startup.h"

namespace dazo::image {
namespace {

constexpr char kVersion[] = "0.1.0";

void fill_failure(DazoImageResult& record, int code, const std::string& message) {
  write_pipeline_result(failure(code, message), record, 0);
}

int process_one(const DazoImageOperation* operation, DazoImageResult* result) {
  std::memset(result, 0, sizeof *result);
  if (operation == nullptr) {
    fill_failure(*result, DAZO_IMAGE_ERROR_INVALID_ARGUMENT, "operation and result are required");
    return DAZO_IMAGE_ERROR_INVALID_ARGUMENT;
  }
  std::string error;
  if (ensure_initialized(0, error) != 0) {
    fill_failure(*result, DAZO_IMAGE_ERROR_INIT_FAILED, error);
    return DAZO_IMAGE_ERROR_INIT_FAILED;
  }
  const auto start = std::chrono::steady_clock::now();
  const PipelineResult outcome = process_with_vips(*operation);
  const auto end = std::chrono::steady_clock::now();
  write_pipeline_result(outcome, *result, elapsed_milliseconds(start, end));
  return outcome.ok ? 0 : outcome.code;
}

int process_many(const DazoImageOperation* operations, int count, int max_threads, DazoImageResult* results,
                 DazoImageBatchCallback callback, void* user_data) {
  if (count < 0) return DAZO_IMAGE_ERROR_INVALID_ARGUMENT;
  if (count == 0) return 0;
  if (operations == nullptr || results == nullptr) return DAZO_IMAGE_ERROR_INVALID_ARGUMENT;
  // Also libvips' worker count for each conversion: never more than the items or the cores.
  const int threads =
      max_threads <= 0 ? 0 : batch_worker_count(max_threads, std::thread::hardware_concurrency(), count);
  std::string error;
  if (ensure_initialized(threads, error) != 0) {
    for (int i = 0; i < count; ++i) fill_failure(results[i], DAZO_IMAGE_ERROR_INIT_FAILED, error);
    return DAZO_IMAGE_ERROR_INIT_FAILED;
  }
  // Cleared first so that records no worker reached can be told apart if the pool fails to start.
  std::memset(results, 0, sizeof(DazoImageResult) * static_cast<std::size_t>(count));
  try {
    return process_batch(operations, count, threads, results, callback, user_data);
  } catch (const std::system_error& failed) {
    // Once one worker ran, every item was processed; when none could start, each record says why.
    int missing = 0;
    for (int i = 0; i < count; ++i) {
      if (results[i].ok == 0 && results[i].error_code == 0) {
        fill_failure(results[i], DAZO_IMAGE_ERROR_PROCESSING_FAILED, failed.what());
        ++missing;
      }
    }
    return missing == 0 ? 0 : DAZO_IMAGE_ERROR_PROCESSING_FAILED;
  }
}

}  // namespace
}  // namespace dazo::image

extern "C" {

const char* dazo_image_native_version(void) { return dazo::image::kVersion; }

int dazo_image_native_init(int concurrency, char* error, size_t error_size) {
  try {
    std::string text;
    const int status = dazo::image::ensure_initialized(concurrency, text);
    dazo::image::copy_text(text, error, error_size);
    return status;
  } catch (...) {
    dazo::image::copy_text("libvips initialization failed", error, error_size);
    return DAZO_IMAGE_ERROR_INIT_FAILED;
  }
}

void dazo_image_native_shutdown(void) {
  try {
    dazo::image::release_vips();
  } catch (...) {
    // Locking the start-up mutex is the only thing that can throw; there is nothing to undo.
  }
}

int dazo_image_native_process(const DazoImageOperation* operation, DazoImageResult* result) {
  if (result == nullptr) return DAZO_IMAGE_ERROR_INVALID_ARGUMENT;
  try {
    return dazo::image::process_one(operation, result);
  } catch (...) {
    // Out of memory while copying texts: report it without letting it cross into C.
    std::memset(result, 0, sizeof *result);
    result->error_code = DAZO_IMAGE_ERROR_PROCESSING_FAILED;
    std::strcpy(result->message, "unknown native image processing error");
    return DAZO_IMAGE_ERROR_PROCESSING_FAILED;
  }
}

int dazo_image_native_process_batch(const DazoImageOperation* operations, int count, int max_threads,
                                    DazoImageResult* results, DazoImageBatchCallback callback,
                                    void* user_data) {
  try {
    return dazo::image::process_many(operations, count, max_threads, results, callback, user_data);
  } catch (...) {
    return DAZO_IMAGE_ERROR_PROCESSING_FAILED;
  }
}

}  // extern "C"
