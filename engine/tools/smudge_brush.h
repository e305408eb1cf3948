// The smudge brush: a square sample of pixels dragged along a stroke.
#pragma once

#include <cstdint>
#include <vector>

#include "model/document.h"
#include "model/export.h"
#include "model/rect.h"
#include "tools/edit_options.h"

namespace kestro KESTRO_API {

// Owned by the caller for one stroke.
struct SmudgeState {
  std::int32_t sample_size = 0;  // 2r + 1 for radius r (1 for r <= 0)
  bool sample_valid = false;
  std::vector<std::uint8_t> sample;  // sample_size x sample_size RGBA pixels, row-major
};

// Deposits the carried sample under dabs along the segment (radius brush_radius(size), a
// dab every max(r / 5, 1) pixels) at strength colour alpha / 255 and, below full strength,
// picks up what it passes over. A zero-length segment only captures the sample. Returns
// the changed rectangle.
Rect smudge_brush_segment(Document& document, std::uint64_t layer_id, int x0, int y0, int x1,
                          int y1, const EditOptions& options, SmudgeState& state);
Rect smudge_brush_segment(Document& document, std::uint64_t layer_id, int x0, int y0, int x1,
                          int y1, const EditOptions& options);

}  // namespace kestro
