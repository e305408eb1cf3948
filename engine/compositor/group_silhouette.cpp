// Group silhouettes and the reach of a group's own effects into them.
#include "compositor/group_silhouette.h"

#include <algorithm>
#include <cmath>

#include "compositor/layer_compositing.h"
#include "model/effect_padding.h"
#include "model/render_bounds.h"
#include "render/isolated_clip_group_target.h"
#include "styles/inner_glow.h"
#include "styles/whole_blob_mask.h"

namespace kestro::render_detail {

namespace {

// ceil of a size from a file, 0 when not positive, capped like every effect padding.
int reach_of(double value) {
  if (!(value > 0.0)) return 0;
  return static_cast<int>(std::min<double>(std::ceil(value), kMaxEffectPadding));
}

int capped_sum(int a, int b) { return std::min(a + b, kMaxEffectPadding); }

}  // namespace

PixelBuffer group_silhouette_for_render(const Layer& group, Rect bounds,
                                        const LayerOverrideList* overrides, bool strict_format,
                                        StyleMaskProvider* mask_provider,
                                        const PatternStore* patterns, bool linear_light) {
  IsolatedClipGroupTarget target(bounds, false, linear_light);
  if (!bounds.empty()) {
    composite_layers(target, group.children(), bounds, overrides, strict_format, mask_provider,
                     patterns);
  }
  return target.to_pixel_buffer();
}

int silhouette_reach(const LayerStyle& style) {
  if (!style.enabled) return 0;
  // Masks on the chamfer transform weigh each blob by its strongest pixel anywhere in it, so
  // they need the whole silhouette to come out the same in every strip.
  if (style_masks_read_whole_blobs(style)) return -1;
  for (const LayerGradientFill& r : style.gradient_fills) {
    if (r.enabled) return -1;
  }
  for (const LayerPatternOverlay& r : style.pattern_overlays) {
    if (r.enabled) return -1;
  }
  for (const LayerBevelEmboss& r : style.bevels) {
    if (r.enabled) return -1;
  }
  // A stroke decides how it measures the shape (whole pixels or a finer grid) from the
  // whole shape.
  for (const LayerStroke& r : style.strokes) {
    if (r.enabled) return -1;
  }
  // The effects that reach outside the shape, then those that read it from inside.
  int reach = layer_style_effect_padding(style);
  for (const LayerInnerShadow& r : style.inner_shadows) {
    if (r.enabled)
      reach = std::max(reach, capped_sum(2 * reach_of(r.distance), reach_of(r.size) + 2));
  }
  for (const LayerInnerGlow& r : style.inner_glows) {
    if (r.enabled) reach = std::max(reach, inner_glow_mask_margin(r));
  }
  for (const LayerSatin& r : style.satins) {
    if (r.enabled)
      reach = std::max(reach, capped_sum(2 * reach_of(r.distance), reach_of(r.size) + 2));
  }
  return reach;
}

Rect silhouette_area_for_clip(const Layer& group, Rect bounds, Rect clip) {
  const int reach = silhouette_reach(group.layer_style());
  if (reach < 0) return bounds;
  return intersect_rect(bounds, outset_rect(clip, reach));
}

}  // namespace kestro::render_detail
