// Per-pixel alphas of the inner shadow and the inner glow.
#include "styles/detail/interior_paint.h"

#include "model/layer_mask_sampling.h"

namespace kestro::render_detail {

void fill_interior_alphas(EffectPaint& paint, const Layer& layer, const PixelBuffer& pixels,
                          Rect bounds, std::optional<Rect> mask_placement,
                          const StyleMaskEntry& mask, Rect mask_rect, float opacity,
                          const StrokeKnockoutPlane* knockout) {
  const Rect work = paint.area;
  // The layer's own alpha is written first and then scaled in place, so each pixel must be read
  // before it is overwritten.
  paint.alpha = layer_alpha_mask(pixels, layer, bounds, work, 0, 0, mask_placement);
  const float layer_opacity = layer.opacity();
  std::size_t i = 0;
  for (int y = work.y; y < work.y + work.height; ++y) {
    // The mask index is not checked, so mask_rect must cover the whole of paint.area.
    const std::size_t mask_row =
        static_cast<std::size_t>(y - mask_rect.y) * static_cast<std::size_t>(mask_rect.width);
    for (int x = work.x; x < work.x + work.width; ++x, ++i) {
      const float a = paint.alpha[i];
      if (!(a > 0.0f)) {
        paint.alpha[i] = kSkipPixel;
        continue;
      }
      // Alpha 0.5, mask 0.8 and opacity 0.5 give 0.2, before the layer's opacity and the knock-out
      // factor, which can be above 1.
      const float v = a * mask.mask[mask_row + static_cast<std::size_t>(x - mask_rect.x)] * opacity;
      paint.alpha[i] = v * layer_opacity * knockout_factor_at(knockout, x, y);
    }
  }
}

}  // namespace kestro::render_detail
