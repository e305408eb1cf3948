// IsolatedClipGroupTarget: the off-screen render target of clipping runs, isolated groups
// and group silhouettes, with its clip-base coverage and its merges into other targets.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "color/adjustment_color.h"
#include "model/blend_if.h"
#include "model/blend_mode.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/rgb_color.h"
#include "render/render_target_rgb8.h"

namespace kestro KESTRO_API {
namespace render_detail {

class CompositeSnapshot;

// Colour, alpha and clip-base planes over `bounds`; document position (x, y) is plane
// index (y - bounds.y) x bounds.width + (x - bounds.x). Starts transparent.
//
// A clipping run draws its base with clip_mode off, which records in base_coverage how
// far the base's content covers each pixel; with clip_mode on, later writes land only
// where base_coverage is above 0 and raise the alpha at most to max(old alpha, base
// coverage), the colour mixing over the run's alpha as a share of the base coverage (as
// over an opaque run where the run covers all of it).
class IsolatedClipGroupTarget {
 public:
  // Throws std::bad_alloc or std::length_error when the planes cannot be allocated.
  IsolatedClipGroupTarget(Rect bounds, bool records_base);
  // The planes go back to the thread's scratch planes for the next band's walk.
  ~IsolatedClipGroupTarget();
  IsolatedClipGroupTarget(const IsolatedClipGroupTarget&) = default;
  IsolatedClipGroupTarget& operator=(const IsolatedClipGroupTarget&) = default;
  IsolatedClipGroupTarget(IsolatedClipGroupTarget&&) noexcept = default;
  IsolatedClipGroupTarget& operator=(IsolatedClipGroupTarget&&) noexcept = default;

  void composite_color(int x, int y, RgbColor color, float alpha, BlendMode mode);
  void composite_special_fill_color(int x, int y, RgbColor color, float coverage,
                                    float fill_opacity, float opacity, BlendMode mode);
  // As Rgb8PixelBufferTarget::composite_blended_row; a base drawn with clip_mode off
  // also raises base_coverage to each pixel's source alpha.
  void composite_blended_row(int x, int y, const std::uint8_t* pixels, const float* coverage,
                             int count, unsigned short channels, float opacity, BlendMode mode,
                             const float* weights = nullptr);
  CompositeSample sample_color(int x, int y) const;
  void store_color(int x, int y, RgbColor color, float alpha);
  void adjust_color(int x, int y, const AdjustmentLut& lut, float amount);
  void adjust_color(int x, int y, const AdjustmentSettings& settings, float amount);
  void record_base_coverage(int x, int y, float alpha);

  // rgba8 of the bounds' size; alpha byte lroundf(alpha x 255).
  PixelBuffer to_pixel_buffer() const;

  // The two merges run the compositor's content pass, so the compositor defines and
  // instantiates them (compositor/detail/isolated_merge_impl.h).
  //
  // Composites the whole plane into `target` in `mode` (dissolve: each pixel opaque or
  // not at all by the layer-content noise).
  template <typename Target>
  void merge_into(Target& target, BlendMode mode) const;

  // Composites the whole plane into `target` as the content of `layer`: with its opacity,
  // masks (placed at mask_rect when given), Blend If and blend mode (pass-through as
  // normal). The underlying Blend If ranges read `underlying_snapshot`; a missing snapshot
  // reads as transparent.
  template <typename Target>
  void merge_layer_into(Target& target, const Layer& layer, const LayerBlendIf& blend_if,
                        const CompositeSnapshot* underlying_snapshot,
                        std::optional<Rect> mask_rect) const;

  // Index of the document pixel, or -1 outside bounds.
  std::int64_t index_of(int x, int y) const;

  Rect bounds;
  std::vector<std::uint8_t> rgb;
  std::vector<float> alpha;
  std::vector<float> base_coverage;
  bool records_base = false;
  bool clip_mode = false;
};

}  // namespace render_detail
}  // namespace KESTRO_API
