// Drawing a styled run base's own pixels into its run, with its fill effects folded in when
// the run asks for them, and a shape base's stroke over the run's members.
#include "compositor/clip_run_base_content.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compositor/shape_stroke_raster.h"
#include "model/pixel_format.h"
#include "styles/interior_overlays.h"
#include "styles/satin.h"

namespace kestro::render_detail {

void composite_clip_base_content(IsolatedClipGroupTarget& target, const Layer& layer,
                                 const PixelBuffer& pixels, Rect pixels_rect, Rect clip,
                                 bool fold_fills, std::optional<Rect> mask_rect,
                                 StyleMaskProvider* mask_provider, const PatternStore* patterns) {
  if (pixels.empty() || pixels.format().depth != BitDepth::u8 || pixels.format().channels < 3) {
    return;
  }
  // Cut to the pixels the buffer holds, whatever its placement claims.
  const Rect held{pixels_rect.x, pixels_rect.y, pixels.width(), pixels.height()};
  const Rect rect = intersect_rect(intersect_rect(clip, pixels_rect), held);
  if (rect.empty()) return;
  const unsigned short channels = pixels.format().channels;
  const auto source_at = [&](int x, int y) {
    return pixels.row(y - pixels_rect.y).data() + static_cast<std::size_t>(x - pixels_rect.x) * channels;
  };
  const float fill = layer.kind() == LayerKind::group ? 1.0f : layer.fill_opacity();
  if (!fold_fills) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      const std::uint8_t* row = source_at(rect.x, y);
      // The row raises the coverage only to its faded alpha; the pixels' own comes first.
      if (fill != 1.0f) {
        const std::uint8_t* p = row;
        for (int x = rect.x; x < rect.x + rect.width; ++x, p += channels) {
          target.record_base_coverage(x, y, channels >= 4 ? static_cast<float>(p[3]) / 255.0f
                                                          : 1.0f);
        }
      }
      target.composite_blended_row(rect.x, y, row, nullptr, rect.width, channels, fill,
                                   BlendMode::normal);
    }
    return;
  }

  const LayerStyle& style = layer.layer_style();
  const std::vector<PreparedInteriorOverlay> overlays =
      prepare_interior_overlays(layer, style, pixels, pixels_rect, patterns);
  std::vector<PreparedSatin> satins;
  for (unsigned i = 0; i < style.satins.size(); ++i) {
    const LayerSatin& satin = style.satins[i];
    if (satin.enabled && satin.opacity > 0.0f) {
      satins.push_back(prepare_satin(layer, pixels, rect, pixels_rect, satin, mask_rect,
                                     mask_provider, i));
    }
  }
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const std::uint8_t* p = source_at(rect.x, y);
    for (int x = rect.x; x < rect.x + rect.width; ++x, p += channels) {
      const float a = channels >= 4 ? static_cast<float>(p[3]) / 255.0f : 1.0f;
      if (!(a > 0.0f)) continue;
      const std::array<std::uint8_t, 3> color = fold_prepared_satins(
          fold_interior_overlays({p[0], p[1], p[2]}, overlays, x, y, target.linear_light), satins,
          x, y, target.linear_light);
      target.record_base_coverage(x, y, a);
      target.composite_color(x, y, {color[0], color[1], color[2]}, a * fill, BlendMode::normal);
    }
  }
}

void composite_clip_base_stroke(IsolatedClipGroupTarget& target, const Layer& layer,
                                const PixelBuffer& pixels, Rect pixels_rect, Rect clip,
                                const PatternStore* patterns, const std::vector<std::uint8_t>& base_rgb) {
  const std::optional<ShapeStrokeRaster> stroke = shape_stroke_raster(layer, pixels, pixels_rect, patterns);
  if (!stroke) return;
  const Rect rect = intersect_rect(stroke->rect, clip);
  if (rect.empty()) return;
  const float fill = layer.fill_opacity();
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const std::uint8_t* s = stroke->pixels.pixel(rect.x - stroke->rect.x, y - stroke->rect.y);
    const std::uint8_t* p = pixels.pixel(rect.x - pixels_rect.x, y - pixels_rect.y);
    for (int x = rect.x; x < rect.x + rect.width; ++x, s += 4, p += 4) {
      if (s[3] == 0 || p[3] == 0) continue;
      // The base's pixel is in the run at its coverage; the stroke takes its share of it.
      const float share = std::min(1.0f, static_cast<float>(s[3]) / static_cast<float>(p[3]));
      // Where the stroke covers part of a pixel the fill covers too, the pixel's colour mixes
      // both: the stroke's own colour drawn over it where no member covers the base would lay
      // the stroke on twice (an engine-drawn shape, whose stroke raster holds the stroke's
      // colour, then showed darker edges than the same pixels read back from its file).
      const std::int64_t at = target.index_of(x, y) * 3;
      const bool covered = at < 0 || std::size_t(at) + 3 > base_rgb.size() ||
                           target.rgb[std::size_t(at)] != base_rgb[std::size_t(at)] ||
                           target.rgb[std::size_t(at) + 1] != base_rgb[std::size_t(at) + 1] ||
                           target.rgb[std::size_t(at) + 2] != base_rgb[std::size_t(at) + 2];
      const std::uint8_t* colour = covered ? s : p;
      target.composite_color(x, y, {colour[0], colour[1], colour[2]}, share * fill,
                             BlendMode::normal);
    }
  }
}

}  // namespace kestro::render_detail
