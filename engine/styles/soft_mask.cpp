// Soft masks of layer styles: the shared dilate-then-tent core, range gain, inversions and
// the precise interior falloff.
#include "styles/soft_mask.h"

#include <algorithm>
#include <cstddef>

#include "color/clamp.h"
#include "styles/detail/dilation_by_radius.h"
#include "styles/detail/mask_plane.h"
#include "styles/detail/soft_mask_routes.h"
#include "styles/mask_blur.h"
#include "styles/mask_dilation.h"

namespace kestro::render_detail {

namespace {

// Turns a coverage plane in place into the soft mask a shadow or glow is painted from. The entry
// points share one path: a size check that leaves an unfitting plane untouched, then
// soft_mask_core, which splits the size between a hard dilation and a tent blur. The interior
// masks are inverted before that, so the same growth runs from outside the shape into it. The
// softer glows finish with a range gain, while the interior falloff swaps the tent for three box
// blurs. No state is kept between calls.
std::size_t plane_count(int w, int h) {
  return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

// The percentage takes its share of the size as a hard dilation; the tent gets the rest.
void soft_mask_core(std::vector<float>& mask, int w, int h, float size, float percent) {
  const SoftMaskRadii radii = soft_mask_radii(size, percent);
  dilate_layer_style_mask_by_radius(mask, w, h, radii.dilation);
  // A rest of 0 or 1 pixel gets no blur, so at 100 percent the mask keeps its hard dilated edge.
  if (radii.tent >= 2) {
    blur_satin_tent_mask_in_place(mask, w, h, static_cast<float>(radii.tent));
  }
}

void invert_clamped(std::vector<float>& mask, int w, int h) {
  const std::size_t count = plane_count(w, h);
  for (std::size_t p = 0; p < count; ++p) {
    mask[p] = 1.0f - clamp_unit(mask[p]);
  }
}

// 100 below range 1, else 100 / min(range, 100).
float range_gain(float range) { return range < 1.0f ? 100.0f : 100.0f / std::min(range, 100.0f); }

// The mask times a gain above 1, held at 1; a gain of 1 or less leaves it as it is.
void raise_by_gain(std::vector<float>& mask, int w, int h, float gain) {
  if (gain > 1.0f) {
    const std::size_t count = plane_count(w, h);
    for (std::size_t p = 0; p < count; ++p) {
      mask[p] = std::min(mask[p] * gain, 1.0f);
    }
  }
}

}  // namespace

// Size 10 at 30 percent gives a dilation of 3 and a tent of 7. Size 1 at 0 percent still gives a
// tent of 2, because the total is held at 2 or more; at 100 percent it gives a dilation of 1 and a
// tent of 1, which the core skips. The share is clamped to 0..1, so the dilation cannot exceed the
// rounded size and the tent cannot go negative.
SoftMaskRadii soft_mask_radii(float size, float percent) {
  const float s = non_negative(size);
  const int rounded = round_radius(s);
  SoftMaskRadii radii;
  radii.dilation = round_radius(clamp_unit(percent / 100.0f) * s);
  if (rounded >= 1) {
    radii.tent = std::max(rounded, 2) - radii.dilation;
  }
  return radii;
}

void prepare_layer_style_soft_mask(std::vector<float>& mask, int w, int h, float size,
                                   float spread) {
  if (!plane_fits(mask, w, h)) {
    return;
  }
  soft_mask_core(mask, w, h, size, spread);
}

void prepare_outer_glow_softer_mask(std::vector<float>& mask, int w, int h, float size,
                                    float spread, float range) {
  if (!plane_fits(mask, w, h)) {
    return;
  }
  soft_mask_core(mask, w, h, size, spread);
  raise_by_gain(mask, w, h, range_gain(range));
}

void prepare_photoshop_interior_soft_mask(std::vector<float>& mask, int w, int h, float size,
                                          float choke) {
  if (!plane_fits(mask, w, h)) {
    return;
  }
  // Must come before the core: dilation spreads high values, so the outside has to be the high
  // side to grow into the shape.
  invert_clamped(mask, w, h);
  soft_mask_core(mask, w, h, size, choke);
}

void prepare_inner_glow_softer_mask(std::vector<float>& mask, int w, int h, float size, float choke,
                                    float range, bool invert_result) {
  if (!plane_fits(mask, w, h)) {
    return;
  }
  invert_clamped(mask, w, h);
  soft_mask_core(mask, w, h, size, choke);
  const float gain = range_gain(range);
  // The plain result can skip a gain of 1, but the inverted one needs its pass whatever the gain.
  // At range 50 the gain is 2, so 0.3 becomes 0.6 and inverts to 0.4, and anything from 0.5 up
  // ends at 0.
  if (!invert_result) {
    raise_by_gain(mask, w, h, gain);
    return;
  }
  const std::size_t count = plane_count(w, h);
  for (std::size_t p = 0; p < count; ++p) {
    mask[p] = 1.0f - std::min(mask[p] * gain, 1.0f);
  }
}

void prepare_layer_style_interior_falloff_mask(std::vector<float>& mask, int w, int h, float size,
                                               float choke) {
  if (!plane_fits(mask, w, h)) {
    return;
  }
  const std::size_t count = plane_count(w, h);
  const float c = clamp_unit(choke / 100.0f);
  if (c <= 0.0f) {
    // Without a choke nothing is expanded, so the shape itself is blurred and inverted afterwards.
    blur_mask_in_place(mask, w, h, std::max(0, round_radius(size * 0.5f)), 3);
    for (std::size_t p = 0; p < count; ++p) {
      mask[p] = clamp_unit(1.0f - mask[p]);
    }
    return;
  }
  // Here the inversion comes first, since the expansion has to push the outside inwards. Size 10
  // with choke 40 expands by 4 and then blurs with radius 3, half of the remaining 6.
  invert_clamped(mask, w, h);
  expand_layer_style_mask_in_place(mask, w, h, non_negative(size) * c, 1.0f);
  blur_mask_in_place(mask, w, h, std::max(0, round_radius((1.0f - c) * size * 0.5f)), 3);
  for (std::size_t p = 0; p < count; ++p) {
    mask[p] = clamp_unit(mask[p]);
  }
}

}  // namespace kestro::render_detail
