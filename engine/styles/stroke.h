// Strokes of a layer style: a record prepared into its coverage mask and paint geometry,
// the alpha it paints at any pixel, and the painting itself.
#pragma once

#include <memory>
#include <optional>

#include "color/gradient.h"
#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/effect_frame.h"
#include "styles/effect_paint.h"
#include "vector/pattern_tile_sampler.h"

namespace kestro::render_detail {

// One stroke record ready to paint. `stroke` points into the layer's style, which must
// outlive the value.
struct PreparedStroke {
  const LayerStroke* stroke = nullptr;
  unsigned index = 0;  // the record's position in the style's stroke list
  // `mask`: the band coverage over mask_rect; `distance`: each pixel's position across the
  // band, for shape-burst strokes only.
  std::shared_ptr<const StyleMaskEntry> mask;
  Rect mask_rect;
  Rect work_rect;               // the pixels the stroke may paint
  GradientBox paint_bounds;     // the box a gradient other than shape burst is laid over
  bool effects_hidden = false;  // the layer's masks cut the coverage where it lands
  bool shape_burst = false;
  // The stroke changes what the layer's content and interior effects leave visible where
  // it covers them (see build_stroke_knockout_plane).
  bool knocks_out = false;
  // The tile of a pattern stroke, laid out over the canvas; its tile lives in the pattern
  // store handed to the preparation, which must outlive the value.
  std::optional<PatternTileSampler> pattern;
};

// Nothing for a disabled record, a size that is not above 0, a reach (the layer bounds
// for an inside stroke, those grown by the stroke's margin otherwise) that misses `clip`, or
// a pattern stroke whose pattern `patterns` does not hold (or holds with an empty tile), as
// a pattern overlay draws nothing then. The opacity is not looked at. `pixels`, placed at
// `bounds`, give the shape.
std::optional<PreparedStroke> prepare_stroke_render(const Layer& layer, const PixelBuffer& pixels,
                                                    Rect clip, Rect bounds,
                                                    const LayerStroke& stroke,
                                                    std::optional<Rect> mask_placement,
                                                    StyleMaskProvider* provider, unsigned index,
                                                    const PatternStore* patterns);

// The alpha the stroke paints at canvas pixel (x, y) for `coverage` there (already cut by
// the layer's masks when its effects are hidden): layer opacity x coverage x stroke opacity,
// times the gradient's stop opacity for gradient strokes and the tile's alpha for pattern
// strokes.
float prepared_stroke_draw_alpha(const PreparedStroke& stroke, const Layer& layer, int x, int y,
                                 float coverage);

// What render_prepared_stroke hands to the target: every pixel of the work rect whose
// coverage is above 0, with its alpha and colour; nothing when the opacity is not above 0.
std::optional<EffectPaint> plan_prepared_stroke(const Layer& layer, const PreparedStroke& stroke,
                                                std::optional<Rect> mask_placement);

template <typename Target>
void render_prepared_stroke(Target& target, const Layer& layer, const PreparedStroke& stroke,
                            std::optional<Rect> mask_placement) {
  paint_planned(target, plan_prepared_stroke(layer, stroke, mask_placement));
}

}  // namespace kestro::render_detail
