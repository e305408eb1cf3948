// Satin masks and their preparation for the compositor.
#include "compositor/satin.h"

#include <cmath>
#include <cstddef>

#include "color/clamp.h"
#include "compositor/detail/effect_rules.h"
#include "compositor/detail/mask_plane.h"
#include "compositor/mask_blur.h"
#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"

namespace kestro::render_detail {

// Builds a satin mask by reading the layer's alpha at two opposite offsets, subtracting one copy
// from the other, blurring the difference and taking its magnitude. prepare_satin derives the
// offset, blur size and reach from the style, then passes a callback that builds the mask for
// whichever rectangle it is handed.
PreparedSatin::~PreparedSatin() = default;

std::vector<float> satin_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect bounds,
                                    Rect region, int dx, int dy, float size, bool invert,
                                    std::optional<Rect> mask_placement) {
  std::vector<float> ahead = layer_alpha_mask(pixels, layer, bounds, region, dx, dy, mask_placement);
  const std::vector<float> behind =
      layer_alpha_mask(pixels, layer, bounds, region, -dx, -dy, mask_placement);
  for (std::size_t p = 0; p < ahead.size(); ++p) {
    ahead[p] = ahead[p] - behind[p];
  }
  // The blur must see signed values, so that positive and negative differences cancel where they
  // meet; taking the magnitude first would lose that.
  blur_satin_tent_mask_in_place(ahead, region.width, region.height, size);
  for (float& v : ahead) {
    const float magnitude = clamp_unit(std::fabs(v));
    // A difference of -0.5 gives 0.5 either way. Where both copies agree the result is 0, or 1
    // when inverted.
    v = invert ? 1.0f - magnitude : magnitude;
  }
  return ahead;
}

PreparedSatin prepare_satin(const Layer& layer, const PixelBuffer& pixels, Rect clip,
                            Rect bounds, const LayerSatin& satin,
                            std::optional<Rect> mask_placement, StyleMaskProvider* provider,
                            unsigned index) {
  const float distance = effect_distance(satin.distance);
  const EffectOffset offset = effect_offset(satin.angle, distance > 1.0f ? distance : 1.0f);
  const float size = effect_size(satin.size);
  const int rounded = round_radius(size);
  // The reach is the margin added around the bounds: none for size 0, 1 for a rounded radius up to
  // 2, and 4 for a radius of 5.
  const int reach = !(size > 0.0f) ? 0 : rounded <= 2 ? 1 : rounded - 1;
  const Rect full = outset_rect(bounds, reach);
  const Rect clipped = clipped_mask_bounds(full, clip, reach);
  auto [entry, mask_rect] = style_mask_for_render(
      provider, layer, StyleMaskKind::satin, index, full, bounds, clipped, bounds, mask_placement,
      [&](Rect m) {
        StyleMaskEntry made;
        made.mask = satin_alpha_mask(pixels, layer, bounds, m, offset.dx, offset.dy, size,
                                     satin.invert, mask_placement);
        return made;
      });
  return PreparedSatin(&satin, std::move(entry), mask_rect);
}

}  // namespace kestro::render_detail
