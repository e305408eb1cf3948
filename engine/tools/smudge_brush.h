// The smudge brush (a square sample of pixels dragged along a stroke) and the mixer brush's
// paint reservoir, whose colour a caller paints its dabs with.
#pragma once

#include <cstdint>
#include <vector>

#include "model/document.h"
#include "model/export.h"
#include "model/rect.h"
#include "model/rgb_color.h"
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

// Owned by the caller for one stroke. The reservoir is premultiplied red, green, blue and
// alpha, all in 0..255 units.
struct MixerBrushState {
  bool started = false;
  bool has_reservoir = false;
  double reservoir[4] = {0.0, 0.0, 0.0, 0.0};
  bool has_last_position = false;
  double last_x = 0.0;
  double last_y = 0.0;
  double travelled = 0.0;
};

void begin_mixer_brush_stroke(MixerBrushState& state);

// The colour to paint the dab at (x, y) with: the brush colour mixed with a reservoir that
// moves towards the picked colour as the brush travels, by wetness (0..100) and mix
// (0..100); a dry brush (wet 0) runs out of paint along the stroke by its load (1..100).
EditColor mixer_brush_dab_color(MixerBrushState& state, double x, double y, int size,
                                EditColor brush_color, EditColor picked_color, int wet, int load,
                                int mix);

}  // namespace kestro
