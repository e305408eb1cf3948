// Copying internal outcomes and texts into the caller's C result records.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dazo_image_native.h"
#include "pipeline_result.h"

namespace dazo::image {

// Writes text into buffer (size bytes), cut to size - 1 bytes and NUL-terminated; nothing when
// buffer is null or size is 0.
void copy_text(std::string_view text, char* buffer, std::size_t size);

// Zero-fills record, then fills it from result; the message is cut to 511 bytes plus its NUL.
void write_pipeline_result(const PipelineResult& result, DazoImageResult& record, std::int64_t elapsed_ms);

// Whole milliseconds between two readings of the steady clock, truncated.
inline std::int64_t elapsed_milliseconds(std::chrono::steady_clock::time_point start,
                                         std::chrono::steady_clock::time_point end) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count() / 1'000'000;
}

}  // namespace dazo::image
