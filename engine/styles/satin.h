// The satin: soft bands following the layer's outline, from the difference of its alpha
// sampled at opposite offsets along the satin's angle, tent-blurred, as an absolute value
// and optionally inverted. Prepared here as a mask; the compositor paints it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "color/dissolve.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/effect_frame.h"
#include "styles/effect_paint.h"

namespace kestro KESTRO_API {
namespace render_detail {

// One satin record ready to paint: its mask (0..1 per pixel of mask_rect, before opacity).
// `settings` points into the layer's style, which must outlive the value.
struct PreparedSatin {
  const LayerSatin* settings = nullptr;
  std::shared_ptr<const StyleMaskEntry> mask;
  Rect mask_rect;

  PreparedSatin() = default;
  PreparedSatin(const LayerSatin* settings_in, std::shared_ptr<const StyleMaskEntry> mask_in,
                Rect rect)
      : settings(settings_in), mask(std::move(mask_in)), mask_rect(rect) {}
  PreparedSatin(const PreparedSatin&) = default;
  PreparedSatin(PreparedSatin&&) noexcept = default;
  PreparedSatin& operator=(const PreparedSatin&) = default;
  PreparedSatin& operator=(PreparedSatin&&) noexcept = default;
  ~PreparedSatin();
};

// The satin mask over `clip` grown by the blur's reach: the layer bounds grown by that reach
// for a group, cut to clip grown by it for any other layer (so it always holds clip). A
// distance below 1 still offsets by one pixel.
PreparedSatin prepare_satin(const Layer& layer, const PixelBuffer& pixels, Rect clip, Rect bounds,
                            const LayerSatin& satin, std::optional<Rect> mask_placement,
                            StyleMaskProvider* provider, unsigned index);

// The satin mask over `region`: the layer alpha at p + (dx, dy) minus that at p - (dx, dy),
// tent-blurred by size (zero outside region), then clamp_unit(|v|), or 1 minus that when
// inverted.
std::vector<float> satin_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect bounds,
                                    Rect region, int dx, int dy, float size, bool invert,
                                    std::optional<Rect> mask_placement);

}  // namespace render_detail
}  // namespace KESTRO_API

namespace kestro::render_detail {

// The satins' dissolve grain, wherever satin content is painted or folded: the field of
// whole composited layers (8).
inline constexpr DissolveField kSatinField = DissolveField::composited_layer;

// The pixels a styled pass-through group's satin paints within `interior` (the clip within
// the children bounds): silhouette alpha x the group's masks x its opacity x the satin's
// mask x its opacity (at most 1), only where that is above 0.
std::optional<EffectPaint> plan_group_satin(const Layer& group, const PixelBuffer& silhouette,
                                            Rect interior, Rect children_bounds,
                                            const LayerSatin& satin,
                                            std::optional<Rect> mask_placement,
                                            StyleMaskProvider* provider, unsigned index);

}  // namespace kestro::render_detail
