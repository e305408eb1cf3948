// Bevel and emboss: the lit surface of the bevel's heights, painted as highlight and shadow
// pixels in their own colours and blend modes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/effect_color.h"
#include "styles/effect_frame.h"

namespace kestro::render_detail {

// The pixels a bevel hands to the target: for every pixel of `area`, in rows from the top
// and each row from the left, `steps` lighting results (two for a pillow emboss, whose
// outside is lit with the opposite sign first), each a highlight, a shadow or nothing.
struct BevelPaint {
  enum Tone : std::uint8_t { none = 0, highlight = 1, shadow = 2 };
  Rect area;
  int steps = 1;
  std::vector<float> alpha;         // area pixels x steps
  std::vector<std::uint8_t> tones;  // area pixels x steps
  RgbColor highlight_color;
  BlendMode highlight_mode = BlendMode::screen;
  RgbColor shadow_color;
  BlendMode shadow_mode = BlendMode::multiply;
};

// Nothing for a disabled record, a size that is not above 0, no highlight or shadow
// opacity, a stroke emboss without a drawing stroke in `strokes`, or a reach that misses
// `clip`. `pixels`, placed at `bounds`, give the shape; `patterns` serves the texture.
std::optional<BevelPaint> plan_bevel_emboss(const Layer& layer, const PixelBuffer& pixels,
                                            Rect clip, Rect bounds,
                                            const LayerBevelEmboss& record,
                                            std::optional<Rect> mask_placement,
                                            StyleMaskProvider* provider, unsigned index,
                                            const PatternStore* patterns,
                                            const std::vector<LayerStroke>* strokes);

template <typename Target>
void paint_bevel(Target& target, const BevelPaint& paint) {
  std::size_t i = 0;
  for (int y = paint.area.y; y < paint.area.y + paint.area.height; ++y) {
    for (int x = paint.area.x; x < paint.area.x + paint.area.width; ++x) {
      for (int step = 0; step < paint.steps; ++step, ++i) {
        switch (paint.tones[i]) {
          case BevelPaint::highlight:
            composite_effect_color(target, x, y, paint.highlight_color, paint.alpha[i],
                                   paint.highlight_mode, DissolveField::bevel_emboss);
            break;
          case BevelPaint::shadow:
            composite_effect_color(target, x, y, paint.shadow_color, paint.alpha[i],
                                   paint.shadow_mode, DissolveField::bevel_emboss);
            break;
          default:
            break;
        }
      }
    }
  }
}

template <typename Target>
void render_bevel_emboss(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                         Rect bounds, const LayerBevelEmboss& record,
                         std::optional<Rect> mask_placement, StyleMaskProvider* provider,
                         unsigned index, const PatternStore* patterns,
                         const std::vector<LayerStroke>* strokes) {
  if (auto paint = plan_bevel_emboss(layer, pixels, clip, bounds, record, mask_placement,
                                     provider, index, patterns, strokes)) {
    paint_bevel(target, *paint);
  }
}

}  // namespace kestro::render_detail
