// The pixel-layer steps around strokes and satins: the strokes prepared early for the
// knock-out, the stroke knock-out plane, the satin pass for satins that were not folded into
// the content, and the stroke pass.
#pragma once

#include <optional>
#include <vector>

#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/effect_frame.h"
#include "styles/effect_paint.h"
#include "styles/satin.h"
#include "styles/stroke.h"
#include "styles/stroke_knockout_plane.h"

namespace kestro::render_detail {

// The strokes prepared before the content, every record without overprint, each marked
// whether the content and the interior effects need its knock-out: all of them except
// normal-mode strokes at full opacity on a layer at full opacity whose paint is opaque (a
// colour, or a gradient without an alpha stop below 1; a pattern may hold transparent
// pixels) over a shape whose pixels are all opaque or clear where the stroke's mask lies.
std::vector<PreparedStroke> prepare_knockout_strokes(const Layer& layer, const PixelBuffer& pixels,
                                                     Rect clip, Rect render_bounds,
                                                     std::optional<Rect> mask_rect,
                                                     StyleMaskProvider* provider,
                                                     const PatternStore* patterns);

// Fills `plane` over work_rect: 1 everywhere, changed under each prepared stroke marked
// knocks_out so that the stroke and the layer's pixels share each pixel as Photoshop draws
// them: the band covers the layer's pixels by its inner coverage n (the whole coverage
// where the pixels are opaque) and the rest of the pixel by its outer coverage, so content
// painted at alpha x factor and then covered by a normal stroke drawn at alpha d keeps
// alpha x (1 - n) of its weight: factor (1 - n) / (1 - d), which is above 1 where an
// outside stroke lies under partly transparent pixels. A stroke of any mode but normal
// lowers it to 1 - coverage.
void build_stroke_knockout_plane(StrokeKnockoutPlane& plane, Rect work_rect,
                                 const std::vector<PreparedStroke>& strokes, const Layer& layer,
                                 std::optional<Rect> mask_rect);

// What the satin pass paints, one paint per prepared satin in order: within work_rect, the
// layer's alpha x masks x opacity x knock-out, times the satin's mask and opacity, where that
// is above 0. `pixels` lie at the top-left of render_bounds.
std::vector<EffectPaint> plan_satin_pass(const PixelBuffer& pixels, Rect work_rect,
                                         Rect render_bounds, const Layer& layer,
                                         std::optional<Rect> mask_rect,
                                         const StrokeKnockoutPlane* knockout,
                                         const std::vector<PreparedSatin>& satins);

// Draws the satins that the content pass did not fold in. Each pixel is independent of the
// others, so painting satin after satin leaves every pixel as painting pixel after pixel.
template <typename Target>
void run_satin_pass(Target& target, const PixelBuffer& pixels, Rect work_rect, Rect render_bounds,
                    const Layer& layer, std::optional<Rect> mask_rect,
                    const StrokeKnockoutPlane* knockout, const std::vector<PreparedSatin>& satins) {
  for (const EffectPaint& paint :
       plan_satin_pass(pixels, work_rect, render_bounds, layer, mask_rect, knockout, satins)) {
    paint_effect(target, paint);
  }
}

// Draws the stroke record at `index`: from its early preparation when there is one, else
// prepared now when its opacity is above 0.
template <typename Target>
void run_stroke_pass(const std::vector<PreparedStroke>& prepared, unsigned index, Target& target,
                     const Layer& layer, std::optional<Rect> mask_rect, const PixelBuffer& pixels,
                     Rect clip, Rect render_bounds, const LayerStroke& record,
                     StyleMaskProvider* provider, const PatternStore* patterns) {
  for (const PreparedStroke& stroke : prepared) {
    if (stroke.index == index) {
      render_prepared_stroke(target, layer, stroke, mask_rect);
      return;
    }
  }
  if (!(record.opacity > 0.0f)) return;
  if (const std::optional<PreparedStroke> stroke = prepare_stroke_render(
          layer, pixels, clip, render_bounds, record, mask_rect, provider, index, patterns)) {
    render_prepared_stroke(target, layer, *stroke, mask_rect);
  }
}

}  // namespace kestro::render_detail
