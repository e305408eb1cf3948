// A document saved as PSD or PSB and opened again as a host opens a saved file, compared with
// the document that wrote it: their renders at full size, then again after the same
// follow-up commands (a turn, a resize ...) sent to both.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host_editor.h"
#include "render_difference.h"

namespace kestro::test {

struct ReopenComparison {
  // Empty when the file was written and opened again and every follow-up command did the
  // same on both (succeeded on both, or was refused on both with the same message).
  std::string error;
  RenderDifference reopened;  // the written file's render against the document's
  // The largest difference after each follow-up command (the largest level, then the most
  // bytes); `reopened` when there are none.
  RenderDifference followed;
  // Nothing went wrong and both comparisons are within `levels` (0: the same bytes).
  bool within(int levels) const {
    return error.empty() && reopened.worst <= levels && followed.worst <= levels;
  }
};

// Writes `document` as PSD (or PSB), opens the bytes again and compares the renders; then
// sends each follow-up command to both documents, comparing after each. `document` is left
// with the follow-up commands done.
ReopenComparison compare_reopened(HostEditor& document, bool psb, std::span<const std::string> follow_up = {});

std::ostream& operator<<(std::ostream& out, const ReopenComparison& comparison);

}  // namespace kestro::test
