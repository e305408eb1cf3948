// The effect frame's paint bounds, the per-thread view table and the rules every effect
// renderer shares.
#include "styles/effect_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "color/clamp.h"
#include "model/effects_reference_point.h"
#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"
#include "model/visible_alpha_bounds.h"
#include "styles/detail/effect_rules.h"

namespace kestro::render_detail {

thread_local const RasterViewTable* raster_view_context = nullptr;
thread_local Rect effect_canvas_context;

namespace {

int saturated(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// How far a product may lie from a half and still count as that half. cos 60 and sin 30
// are 0.5 exactly, but in floating point they come out a hair off (cos 60 is 0.49999997 in
// single precision, 0.5000000000000001 in double), so an odd distance at a multiple of 30
// degrees would round one way or the other by accident. Products of distances up to
// kMaxEffectDistance carry errors near 1e-11; a product that is not meant to be a half lies
// much further from one.
constexpr double kHalfTolerance = 1e-9;

// One component of an offset: the product rounded to the nearest whole pixel, an exact half
// away from zero (3 for 2.5, -3 for -2.5), held to the distances effects can have;
// not-a-number gives 0.
int offset_component(double v) {
  if (!(v == v)) {
    return 0;
  }
  v = std::clamp(v, double{-kMaxEffectDistance}, double{kMaxEffectDistance});
  const double half = std::floor(v) + 0.5;
  if (std::fabs(v - half) < kHalfTolerance) {
    v = half;
  }
  return static_cast<int>(std::lround(v));
}

}  // namespace

Rect paint_bounds_for_render(const Layer& layer, const PixelBuffer& pixels, Rect rect,
                             bool use_visible_bounds, int outset) {
  if (raster_view_context != nullptr) {
    const auto found = raster_view_context->find(layer.id());
    if (found != raster_view_context->end()) {
      const RasterViewBounds& view = found->second;
      if (!use_visible_bounds) {
        return outset_rect(view.view_rect, outset);
      }
      return view.visible_rect;
    }
  }
  if (use_visible_bounds) {
    if (const std::optional<Rect> visible = layer_visible_alpha_bounds(layer, pixels, rect)) {
      return *visible;
    }
  }
  return rect;
}

EffectOffset effect_offset(float angle, float distance) {
  const double t = (180.0 - double{angle}) * std::numbers::pi / 180.0;
  return {offset_component(std::cos(t) * double{distance}),
          offset_component(std::sin(t) * double{distance})};
}

float exterior_knockout_factor(float fill_times_opacity, float layer_alpha) {
  const float d = 1.0f - clamp_unit(fill_times_opacity * layer_alpha);
  if (d <= 0.0f) {
    return 0.0f;
  }
  return std::min((1.0f - clamp_unit(layer_alpha)) / d, 1.0f);
}

float knockout_fill_times_opacity(const Layer& layer) {
  const float fill = layer.kind() == LayerKind::group ? 1.0f : layer.fill_opacity();
  return fill * layer.opacity();
}

bool layer_masks_hide_effects(const Layer& layer) {
  if (layer.layer_style().layer_mask_hides_effects && layer.mask().has_value() &&
      !layer.mask()->disabled) {
    return true;
  }
  return layer_vector_mask_hides_effects(layer);
}

float layer_mask_alpha_for_effect(const Layer& layer, int x, int y,
                                  const std::optional<Rect>& mask_placement) {
  return mask_placement ? layer_mask_alpha_at(layer, x, y, *mask_placement)
                        : layer_mask_alpha_at(layer, x, y);
}

std::pair<double, double> pattern_effect_origin(const Layer& layer, double phase_x, double phase_y,
                                                bool link_with_layer) {
  double origin_x = phase_x;
  double origin_y = phase_y;
  if (link_with_layer) {
    const auto [reference_x, reference_y] = layer_effects_reference_point(layer);
    origin_x += reference_x;
    origin_y += reference_y;
  }
  return {origin_x, origin_y};
}

Rect moved_rect(Rect r, int dx, int dy) {
  return {saturated(std::int64_t{r.x} + dx), saturated(std::int64_t{r.y} + dy), r.width, r.height};
}

float effect_size(float size) {
  if (!(size == size)) {
    return 0.0f;
  }
  return std::min(size, kMaxEffectSize);
}

float effect_distance(float distance) {
  if (!(distance == distance)) {
    return 0.0f;
  }
  return std::clamp(distance, -kMaxEffectDistance, kMaxEffectDistance);
}

float effect_percent(float percent) {
  if (!(percent == percent)) {
    return 0.0f;
  }
  return std::clamp(percent, -1e6f, 1e6f);
}

float effect_opacity(float opacity) {
  if (!(opacity == opacity)) {
    return 0.0f;
  }
  return std::clamp(opacity, -1e6f, 1e6f);
}

}  // namespace kestro::render_detail
