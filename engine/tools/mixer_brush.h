// The mixer brush: a paint reservoir that picks up canvas colour as the brush travels and
// gives the colour a caller paints each dab with.
#pragma once

#include "model/export.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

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
