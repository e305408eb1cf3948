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
  // With a reference document: the largest difference between it and the document, before and
  // after each follow-up command.
  RenderDifference referenced;
  // Nothing went wrong and every comparison is within `levels` (0: the same bytes).
  bool within(int levels) const {
    return error.empty() && reopened.worst <= levels && followed.worst <= levels && referenced.worst <= levels;
  }
};

// Writes `document` as PSD (or PSB), opens the bytes again and compares the renders; then
// sends each follow-up command to both documents, comparing after each. A `reference` (a
// document reached another way, such as the file given only the command) gets the follow-up
// commands too and is compared with `document` before and after each. `document` (and the
// reference) are left with the follow-up commands done.
ReopenComparison compare_reopened(HostEditor& document, bool psb, std::span<const std::string> follow_up = {},
                                  HostEditor* reference = nullptr);

std::ostream& operator<<(std::ostream& out, const ReopenComparison& comparison);

// The corpus files under `folder` (a path prefix) that the editor converts to 8-bit RGB as it
// opens them, as the manifest lists them: 16- and 32-bit RGB, CMYK and grayscale files of any
// depth, PSD and PSB (the other modes do not open).
std::vector<std::string> converted_corpus_files(const std::string& folder);

}  // namespace kestro::test
