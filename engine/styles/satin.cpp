// Satin masks and their preparation for the compositor.
#include "styles/satin.h"

#include <cmath>
#include <cstddef>

#include "color/clamp.h"
#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"
#include "styles/detail/effect_rules.h"
#include "styles/detail/mask_plane.h"
#include "styles/mask_blur.h"

namespace kestro::render_detail {

// Declaring a destructor suppresses the implicit move operations, so the defaulted ones in the
// header are needed for moves to stay moves.
PreparedSatin::~PreparedSatin() = default;

std::vector<float> satin_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect bounds,
                                    Rect region, int dx, int dy, float size, bool invert,
                                    std::optional<Rect> mask_placement) {
  // Both planes cover the same region, so they subtract index by index. Deep inside or far outside
  // the shape the two samples agree and give 0; only near the outline does a signed band remain.
  std::vector<float> ahead =
      layer_alpha_mask(pixels, layer, bounds, region, dx, dy, mask_placement);
  const std::vector<float> behind =
      layer_alpha_mask(pixels, layer, bounds, region, -dx, -dy, mask_placement);
  for (std::size_t p = 0; p < ahead.size(); ++p) {
    ahead[p] = ahead[p] - behind[p];
  }
  // The blur must run on the signed difference: positive and negative bands cancel where they
  // overlap, which taking absolute values first would prevent.
  blur_satin_tent_mask_in_place(ahead, region.width, region.height, size);
  for (float& v : ahead) {
    // A blurred value of -0.3 gives 0.3, or 0.7 when inverted. Where the difference is 0,
    // inversion gives full strength, including pixels outside the shape, so the painter has to
    // multiply by the layer's alpha.
    const float magnitude = clamp_unit(std::fabs(v));
    v = invert ? 1.0f - magnitude : magnitude;
  }
  return ahead;
}

PreparedSatin prepare_satin(const Layer& layer, const PixelBuffer& pixels, Rect clip, Rect bounds,
                            const LayerSatin& satin, std::optional<Rect> mask_placement,
                            StyleMaskProvider* provider, unsigned index) {
  const float distance = effect_distance(satin.distance);
  // The floor of 1 keeps the two samples apart; at a zero offset they would be equal and the mask
  // flat. A NaN distance also becomes 1.
  const EffectOffset offset = effect_offset(satin.angle, distance > 1.0f ? distance : 1.0f);
  const float size = effect_size(satin.size);
  const int rounded = round_radius(size);
  // A size not above 0 gives no reach, a rounded radius up to 2 gives 1, and larger ones give one
  // less than the radius, so 5 gives 4.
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
  // Keeps the address of satin, so the caller's record has to outlive the result; the mask itself
  // is held by shared ownership.
  return PreparedSatin(&satin, std::move(entry), mask_rect);
}

std::optional<EffectPaint> plan_group_satin(const Layer& group, const PixelBuffer& silhouette,
                                            Rect interior, Rect children_bounds,
                                            const LayerSatin& satin,
                                            std::optional<Rect> mask_placement,
                                            StyleMaskProvider* provider, unsigned index) {
  if (interior.empty()) {
    return std::nullopt;
  }
  // The interior serves as the clip, so the returned mask_rect holds every pixel of the loop
  // below.
  const PreparedSatin prepared = prepare_satin(group, silhouette, interior, children_bounds, satin,
                                               mask_placement, provider, index);
  const float opacity = clamp_unit(effect_opacity(satin.opacity));
  const std::vector<float> shape =
      layer_alpha_mask(silhouette, group, children_bounds, interior, 0, 0, mask_placement);
  EffectPaint paint = record_paint(satin, interior, kSatinField);
  paint.alpha.resize(shape.size());
  const Rect m = prepared.mask_rect;
  std::size_t i = 0;
  for (int y = interior.y; y < interior.y + interior.height; ++y) {
    for (int x = interior.x; x < interior.x + interior.width; ++x, ++i) {
      const float p = group.opacity() * shape[i];
      // Moves the pixel from document to mask coordinates: with m at (10, 20) and 50 wide, pixel
      // (13, 22) reads entry 2 x 50 + 3 = 103. This is valid only while m contains interior.
      const std::size_t at = static_cast<std::size_t>(y - m.y) * static_cast<std::size_t>(m.width) +
                             static_cast<std::size_t>(x - m.x);
      // Multiplying by the silhouette's share p confines the satin to the group's shape, even
      // where an inverted mask is 1 outside it.
      const float q = p > 0.0f ? p * prepared.mask->mask[at] * opacity : 0.0f;
      paint.alpha[i] = q > 0.0f ? q : kSkipPixel;
    }
  }
  return paint;
}

}  // namespace kestro::render_detail
