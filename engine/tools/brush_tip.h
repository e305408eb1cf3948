// Tip-image brushes: stamping a grey coverage image that each dab rotates, squashes, flips
// and scales, dabs laid at a fixed spacing that carries over between segments, brush
// dynamics per dab, and the stationary airbrush.
#pragma once

#include <cstdint>
#include <vector>

#include "model/document.h"
#include "model/export.h"
#include "model/rect.h"
#include "tools/brush_dynamics.h"
#include "tools/edit_options.h"

namespace kestro KESTRO_API {

// The image behind EditOptions::tip; the options do not own it.
struct BrushTipImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  double origin_x = 0.0;  // image position that lands on the dab centre
  double origin_y = 0.0;
  std::vector<std::uint8_t> alpha;  // width x height coverage values, 255 = full
};

// A tip is usable when both sizes are positive and alpha holds width x height values.
bool brush_tip_usable(const BrushTipImage* tip);

// How one dab maps document offsets into the tip image.
struct TipDabTransform {
  double cos = 1.0;  // of the tip angle
  double sin = 0.0;
  double aspect = 1.0;         // vertical squash
  double inverse_scale = 1.0;  // tip pixels per document pixel
  double flip_x = 1.0;         // +1 or -1
  double flip_y = 1.0;
};

// Carried by the caller from segment to segment of one stroke; starts default.
struct BrushTipStrokeState {
  bool started = false;
  double distance_to_next = 0.0;
  BrushDynamicsRng rng;
  BrushDynamicsStrokeContext context;
};

// One tip dab centred at (x, y), its coverage multiplied by `coverage`; with a variation
// and colour dynamics the dab's colour is drawn between the options' two colours. Returns
// the changed rectangle; empty for a non-editable layer, an unusable tip or non-finite
// input.
Rect paint_tip_dab(Document& document, std::uint64_t layer_id, double x, double y,
                   const EditOptions& options, bool erase, const TipDabTransform& transform,
                   float coverage, const BrushDabVariation* variation);

// Tip dabs every spacing x size pixels along the segment, continuing the stroke in
// `state`; an unusable tip paints the computed-tip segment instead.
Rect paint_tip_segment(Document& document, std::uint64_t layer_id, double x0, double y0,
                       double x1, double y1, const EditOptions& options, bool erase,
                       BrushTipStrokeState& state);

// One varied tip dab at (x, y) without scatter (a computed-tip dab without a usable tip
// or active dynamics); never erases.
Rect paint_stationary_airbrush_dab(Document& document, std::uint64_t layer_id, double x,
                                   double y, const EditOptions& options,
                                   BrushTipStrokeState& state);

}  // namespace kestro
