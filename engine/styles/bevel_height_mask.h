// The surface a bevel or emboss lights: heights rising across the edge of the layer's shape
// (or of its strokes, for a stroke emboss), shaped by the technique, softened, remapped by a
// contour and given the relief of a texture pattern.
#pragma once

#include <optional>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/effect_frame.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Heights 0..1 from a coverage plane (width x height) by the record's technique, size and
// soften: smooth is the coverage tent-blurred over the size; the chisels climb linearly from
// 0.5 at the edge to 1 a size inside it and fall to 0 a size outside it (chisel soft then
// blurs once more by one pixel); soften blurs the result.
std::vector<float> bevel_technique_height_mask(const std::vector<float>& coverage, int width,
                                               int height, const LayerBevelEmboss& bevel);

}  // namespace render_detail
}  // namespace kestro

namespace kestro::render_detail {

// What the bevel's mask is built from, as render_bevel_emboss is given it.
struct BevelMaskSource {
  const Layer* layer = nullptr;
  const PixelBuffer* pixels = nullptr;  // the shape, placed at `bounds`
  Rect bounds;
  std::optional<Rect> mask_placement;
  const LayerBevelEmboss* bevel = nullptr;
  const std::vector<LayerStroke>* strokes = nullptr;  // read by stroke emboss only
  const PatternStore* patterns = nullptr;             // serves the texture; may be null
  Rect full_mask_rect;  // the whole rect the mask may be asked for, of which m is a part
};

// The bevel's mask over m: `mask` the heights, `distance` the coverage they came from (the
// layer alpha, or the union of the strokes for a stroke emboss).
StyleMaskEntry bevel_height_mask(const BevelMaskSource& source, Rect m);

}  // namespace kestro::render_detail
