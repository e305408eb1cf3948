// The outcome of one conversion inside the library, before it is copied into a C result record.
#pragma once

#include <string>

namespace dazo::image {

struct PipelineResult {
  bool ok = false;
  int code = 0;  // a DazoImageErrorCode
  int width = 0;
  int height = 0;
  std::string message;
};

// A failed outcome: no size, the code and its text.
inline PipelineResult failure(int code, std::string message) {
  return PipelineResult{false, code, 0, 0, std::move(message)};
}

}  // namespace dazo::image
