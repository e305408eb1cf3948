// Copying internal outcomes and texts into the caller's C result records.
#include "result_record.h"

#include <algorithm>
#include <cstring>

namespace dazo::image {

// Flattens an internal outcome into a fixed-size C record that the caller owns, zeroing it before
// any field is set so that whatever follows the message's NUL stays zero.
void copy_text(std::string_view text, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  // size is at least 1 here, so size - 1 cannot wrap.
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

void write_pipeline_result(const PipelineResult& result, DazoImageResult& record, std::int64_t elapsed_ms) {
  std::memset(&record, 0, sizeof record);
  record.ok = result.ok ? 1 : 0;
  record.error_code = result.code;
  record.elapsed_ms = elapsed_ms;
  record.width = result.width;
  record.height = result.height;
  copy_text(result.message, record.message, sizeof record.message);
}

}  // namespace dazo::image
