// The content pass: a layer's own pixels composited into the target through its masks,
// opacity, fill opacity and Blend If, by whole rows where nothing per-pixel is needed.
#pragma once

#include <array>
#include <optional>
#include <type_traits>
#include <vector>

#include "color/blend_if_factors.h"
#include "color/blend_modes.h"
#include "color/clamp.h"
#include "color/dissolve.h"
#include "color/special_fill.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/render_bounds.h"
#include "render/composite_snapshot.h"
#include "render/mask_coverage_plane.h"
#include "render/scratch_planes.h"
#include "styles/interior_overlays.h"
#include "styles/satin.h"
#include "styles/stroke_knockout_plane.h"

namespace kestro::render_detail {

// What composite_pixel_layer hands to the pass.
struct ContentPassInputs {
  const Layer* layer = nullptr;
  const PixelBuffer* pixels = nullptr;  // 8-bit, at least three channels
  Rect pixels_rect;                     // where pixel (0, 0) lies, and the pixels' extent
  Rect work_rect;
  std::optional<Rect> mask_rect;
  float fill = 1.0f;
  bool has_blend_if = false;
  LayerBlendIf blend_if;
  bool has_underlying_ranges = false;
  const CompositeSnapshot* underlying = nullptr;  // may be null: reads as transparent
  bool pre_blend = false;
  const CompositeSnapshot* pre_effect_snapshot = nullptr;
  // Fill effects and satins folded into the colours (null: none).
  const std::vector<PreparedInteriorOverlay>* overlays = nullptr;
  const std::vector<PreparedSatin>* satins = nullptr;
  // The style's blend-interior flag is clear: fold after the pre-blend, not before.
  bool fills_after_blend = false;
  const StrokeKnockoutPlane* knockout = nullptr;
};

// Whether the pass has fill effects or satins to fold.
inline bool content_pass_folds(const ContentPassInputs& in) {
  return (in.overlays != nullptr && !in.overlays->empty()) ||
         (in.satins != nullptr && !in.satins->empty());
}

// The base targets and a group-mask wrapper directly over one composite whole rows; a
// channel restriction needs every pixel on its own.
template <typename Target>
constexpr bool has_row_operation() {
  return requires(Target & target) {
    target.composite_blended_row(0, 0, nullptr, nullptr, 0, 3, 1.0f, BlendMode::normal, nullptr);
  };
}

// The rectangle the pass walks: the work rect cut to the pixels the buffer really holds.
// A layer whose bounds claim more than its buffer (a damaged file, a bug) draws nothing
// beyond the buffer instead of reading past it.
inline Rect content_pass_rect(const ContentPassInputs& in) {
  const Rect held{in.pixels_rect.x, in.pixels_rect.y, in.pixels->width(), in.pixels->height()};
  return intersect_rect(in.work_rect, held);
}

template <typename Target>
void run_content_pass(Target& target, const ContentPassInputs& in) {
  const Layer& layer = *in.layer;
  const Rect rect = content_pass_rect(in);
  if (rect.empty()) return;
  const unsigned short channels = in.pixels->format().channels;
  // Row by row: an edited layer's rows need not lie one after another.
  const auto source_at = [&](int x, int y) {
    return in.pixels->row(y - in.pixels_rect.y).data() +
           static_cast<std::size_t>(x - in.pixels_rect.x) * channels;
  };

  const bool masked =
      (layer.mask() && !layer.mask()->disabled) || layer_has_enabled_vector_mask(layer);
  const ScratchPlane<float> plane(masked ? build_mask_coverage_plane(layer, rect, in.mask_rect)
                                         : std::vector<float>());
  const auto plane_row = [&](int y) -> const float* {
    return masked ? plane->data() +
                        static_cast<std::size_t>(y - rect.y) * static_cast<std::size_t>(rect.width)
                  : nullptr;
  };

  const float opacity = layer.opacity();
  const BlendMode mode = layer.blend_mode();
  if constexpr (has_row_operation<Target>()) {
    if (!in.has_blend_if && in.fill == 1.0f && !in.pre_blend && mode != BlendMode::dissolve &&
        !content_pass_folds(in) && in.knockout == nullptr) {
      for (int y = rect.y; y < rect.y + rect.height; ++y) {
        target.composite_blended_row(rect.x, y, source_at(rect.x, y), plane_row(y), rect.width,
                                     channels, opacity, mode);
      }
      return;
    }
  }

  const bool special = in.fill != 1.0f && blend_mode_has_special_fill(mode);
  const bool fold_overlays = in.overlays != nullptr && !in.overlays->empty();
  const bool fold_satins = in.satins != nullptr && !in.satins->empty() && !in.has_blend_if &&
                           in.fill == 1.0f;
  const auto fold = [&](RgbColor color, int x, int y) {
    std::array<std::uint8_t, 3> c{color.r, color.g, color.b};
    if (fold_overlays) c = fold_interior_overlays(c, *in.overlays, x, y);
    if (fold_satins) c = fold_prepared_satins(c, *in.satins, x, y);
    return RgbColor{c[0], c[1], c[2]};
  };
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const std::uint8_t* p = source_at(rect.x, y);
    const float* coverage = plane_row(y);
    for (int k = 0; k < rect.width; ++k, p += channels) {
      const int x = rect.x + k;
      float c = channels >= 4 ? static_cast<float>(p[3]) / 255.0f : 1.0f;
      if (coverage != nullptr) c = c * coverage[k];
      if (in.knockout != nullptr) c = c * knockout_factor_at(in.knockout, x, y);
      float alpha = opacity * c;
      // Before the fill opacity, Blend If and dissolve: the layers clipped to a base show
      // through all of its pixels, faded by its opacity and masks but not by its fill
      // opacity, which fades the base's own pixels alone (as Photoshop draws it), and a
      // pixel Blend If or dissolve hides still counts as clip-base coverage.
      target.record_base_coverage(x, y, alpha);
      if (in.fill != 1.0f) alpha = alpha * in.fill;
      if (!(alpha > 0.0f)) continue;
      RgbColor color{p[0], p[1], p[2]};
      float b = 1.0f;
      if (in.has_blend_if) {
        b = static_cast<float>(blend_if_source_alpha_byte(in.blend_if, color)) / 255.0f;
        if (in.has_underlying_ranges) {
          const CompositeSample s =
              in.underlying != nullptr ? in.underlying->sample_at(x, y) : CompositeSample{};
          const float u = clamp_unit(s.alpha);
          b = b *
              ((static_cast<float>(blend_if_underlying_alpha_byte(in.blend_if, {s.r, s.g, s.b})) /
                255.0f) *
                   u +
               (1.0f - u));
        }
        alpha = alpha * b;
        if (!(alpha > 0.0f)) continue;
      }
      if (!in.fills_after_blend) color = fold(color, x, y);
      if (in.pre_blend) {
        const CompositeSample d = in.pre_effect_snapshot != nullptr
                                      ? in.pre_effect_snapshot->sample_at(x, y)
                                      : target.sample_color(x, y);
        const Rgb8 blended = composite_blended_rgb({color.r, color.g, color.b}, {d.r, d.g, d.b},
                                                   mode, 1.0f, d.alpha);
        color = {blended[0], blended[1], blended[2]};
      }
      if (in.fills_after_blend) color = fold(color, x, y);
      if (special) {
        target.composite_special_fill_color(x, y, color, c * b, in.fill, opacity, mode);
        continue;
      }
      BlendMode write_mode = in.pre_blend ? BlendMode::normal : mode;
      if (mode == BlendMode::dissolve) {
        const float d = dissolve_coverage(x, y, alpha, DissolveField::layer_content);
        if (!(d > 0.0f)) continue;
        alpha = d;
        write_mode = BlendMode::normal;
      }
      target.composite_color(x, y, color, alpha, write_mode);
    }
  }
}

}  // namespace kestro::render_detail
