// Detection of blobs cut by a render strip's mask rect, and cropping of mask planes.
#include "styles/whole_blob_mask.h"

#include <algorithm>
#include <cstddef>

#include "color/clamp.h"
#include "styles/detail/effect_rules.h"
#include "styles/detail/soft_mask_routes.h"
#include "styles/distance_transform.h"

namespace kestro::render_detail {

// Tells whether a mask computed over one part of a larger rect could differ from the mask over the
// whole rect, and cuts planes down to a part. The risk arises only where a blob runs across a cut
// edge: its strength is taken from the pixels inside the part, so a value below 1 may rise once
// the rest is seen. The test therefore looks only at border pixels on sides where full continues,
// and a single weak one settles it. mask_keeping_whole_blobs then recomputes over full and crops
// the finished plane.
bool cut_blob_may_be_stronger(const std::vector<float>& plane, Rect part, Rect full,
                              bool inverted) {
  if (part == full || part.empty()) {
    return false;
  }
  const auto w = static_cast<std::size_t>(part.width);
  const auto h = static_cast<std::size_t>(part.height);
  std::vector<float> inverted_plane;
  if (inverted) {
    inverted_plane.resize(w * h);
    for (std::size_t p = 0; p < w * h; ++p) {
      // Clamping first keeps an out-of-range value from giving a negative or oversized source: 1.3
      // becomes 0, not -0.3.
      inverted_plane[p] = 1.0f - clamp_unit(plane[p]);
    }
  }
  const std::vector<float>& seen = inverted ? inverted_plane : plane;
  const std::vector<float> strengths = layer_style_source_strengths(seen, part.width, part.height);
  const auto weak_source = [&](std::size_t x, std::size_t y) {
    const std::size_t p = y * w + x;
    // Zero pixels belong to no blob, and a strength of 1 cannot be raised by anything beyond the
    // cut.
    return seen[p] > 0.0f && strengths[p] < 1.0f;
  };
  const bool cut_left = part.x > full.x;
  const bool cut_top = part.y > full.y;
  // Summed in 64 bits so that a rect near the integer limit cannot overflow. A part 0..256 of a
  // full 0..1000 is cut on the right but not on the left.
  const bool cut_right = std::int64_t{part.x} + part.width < std::int64_t{full.x} + full.width;
  const bool cut_bottom = std::int64_t{part.y} + part.height < std::int64_t{full.y} + full.height;
  for (std::size_t y = 0; y < h; ++y) {
    if ((cut_left && weak_source(0, y)) || (cut_right && weak_source(w - 1, y))) {
      return true;
    }
  }
  for (std::size_t x = 0; x < w; ++x) {
    if ((cut_top && weak_source(x, 0)) || (cut_bottom && weak_source(x, h - 1))) {
      return true;
    }
  }
  return false;
}

namespace {

bool dilates_by_chamfer(float size, float percent) {
  return soft_mask_radii(effect_size(size), effect_percent(percent)).dilation >
         kLargestSoftDiscRadius;
}

}  // namespace

bool style_masks_read_whole_blobs(const LayerStyle& style) {
  if (!style.enabled) {
    return false;
  }
  for (const LayerDropShadow& r : style.drop_shadows) {
    if (r.enabled && dilates_by_chamfer(r.size, r.spread)) return true;
  }
  for (const LayerOuterGlow& r : style.outer_glows) {
    if (r.enabled && (r.technique != 0 || dilates_by_chamfer(r.size, r.spread))) return true;
  }
  for (const LayerInnerShadow& r : style.inner_shadows) {
    if (r.enabled && dilates_by_chamfer(r.size, r.choke)) return true;
  }
  for (const LayerInnerGlow& r : style.inner_glows) {
    if (!r.enabled) continue;
    // Here a nonzero technique counts only with both size and choke above 0, while for outer glows
    // it counts at any size.
    if (r.technique == 0 ? dilates_by_chamfer(r.size, r.choke)
                         : effect_size(r.size) > 0.0f && effect_percent(r.choke) > 0.0f) {
      return true;
    }
  }
  return false;
}

std::vector<float> crop_plane(const std::vector<float>& plane, Rect from, Rect to) {
  std::vector<float> out(static_cast<std::size_t>(to.width) * static_cast<std::size_t>(to.height));
  const auto from_width = static_cast<std::size_t>(from.width);
  const auto to_width = static_cast<std::size_t>(to.width);
  // Unsigned, so `to` must not start left of or above `from`, or the offset wraps. With from 100
  // wide and to starting 20 right and 5 down, the first value read is at 5 * 100 + 20 = 520.
  const auto dx = static_cast<std::size_t>(to.x - from.x);
  for (std::size_t y = 0; y < static_cast<std::size_t>(to.height); ++y) {
    const std::size_t source_row = y + static_cast<std::size_t>(to.y - from.y);
    const float* in = plane.data() + source_row * from_width + dx;
    std::copy(in, in + to_width, out.data() + y * to_width);
  }
  return out;
}

}  // namespace kestro::render_detail
