// The effect frame's paint bounds, the per-thread view table and the rules every effect
// renderer shares.
#include "styles/effect_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "color/clamp.h"
#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"
#include "model/vector_shape_content.h"
#include "model/visible_alpha_bounds.h"
#include "styles/detail/effect_rules.h"

namespace kestro::render_detail {

thread_local const RasterViewTable* raster_view_context = nullptr;

namespace {

int saturated(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// lroundf held to the distances effects can have; not-a-number gives 0.
int offset_component(float v) {
  if (!(v == v)) {
    return 0;
  }
  return static_cast<int>(std::lroundf(std::clamp(v, -kMaxEffectDistance, kMaxEffectDistance)));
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
      const VectorShapeContent* shape = layer.vector_shape().get();
      if (shape != nullptr && &pixels == &shape->fill_raster && !view.shape_rect.empty()) {
        return view.shape_rect;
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
  const float t = (180.0f - angle) * 3.1415927f / 180.0f;
  const float c = std::cos(t);
  const float s = std::sin(t);
  return {offset_component(c * distance), offset_component(s * distance)};
}

float exterior_knockout_factor(float fill_times_opacity, float layer_alpha) {
  const float d = 1.0f - clamp_unit(fill_times_opacity * layer_alpha);
  if (d <= 0.0f) {
    return 0.0f;
  }
  return std::min((1.0f - clamp_unit(layer_alpha)) / d, 1.0f);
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
