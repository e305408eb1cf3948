// Stroke band coverage: the shape alpha weighed by the layer's masks, the band laid from the
// sub-pixel edges its pixels' alpha stands for, and the shape-burst position measured from
// the shape's solid core (faint pixels promoted where they stand apart).
#include "styles/stroke_mask.h"

#include <algorithm>
#include <span>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "color/clamp.h"
#include "model/pixel_format.h"
#include "model/render_bounds.h"
#include "styles/detail/effect_rules.h"
#include "styles/nearest_seed_field.h"
#include "styles/stroke_distance_field.h"
#include "styles/whole_blob_mask.h"

namespace kestro::render_detail {

namespace {

// Faint pixels farther than this from the solid core always join it (3 + sqrt 2).
constexpr float kFaintPromotionDistance = 4.4142137f;
// Faint pixels this close to the core never join it.
constexpr float kFaintKeptDistance = 2.0f;
// Radius of the half-coverage probe around a faint pixel.
constexpr float kHalfCoverageRadius = 3.0f;
// Everything the core decision at a pixel reads lies within this many pixels of it: the
// nearest solid pixel that matters (4.41 away) and the probe's samples (3 pixels and one
// bilinear neighbour).
constexpr int kCoreReach = 5;
constexpr int kCoreMargin = kCoreReach + 1;

float pixel_alpha(const std::uint8_t* p, const PixelFormat& format) {
  if (format.channels < 4) return 1.0f;
  switch (format.depth) {
    case BitDepth::u8:
      return static_cast<float>(p[3]) / 255.0f;
    case BitDepth::u16: {
      std::uint16_t v = 0;
      std::memcpy(&v, p + 6, sizeof v);
      return static_cast<float>(v) / 65535.0f;
    }
    case BitDepth::f32: {
      float v = 0.0f;
      std::memcpy(&v, p + 12, sizeof v);
      return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
    }
  }
  return 1.0f;
}

// The shape alpha of a layer: its pixels' alpha, times its masks' value when gated.
class ShapeAlpha {
 public:
  // `limit` bounds the pixels that count: none outside it.
  ShapeAlpha(const PixelBuffer& pixels, const Layer& layer, Rect bounds,
             std::optional<Rect> placement, bool gate, std::optional<Rect> limit = std::nullopt)
      : pixels_(pixels),
        layer_(layer),
        placement_(placement),
        origin_x_(bounds.x),
        origin_y_(bounds.y),
        gate_(gate && (layer.mask().has_value() || layer.vector_mask() != nullptr)) {
    if (pixels.empty()) return;
    pixel_bytes_ = bytes_per_pixel(pixels.format());
    held_ = intersect_rect(Rect{bounds.x, bounds.y, pixels.width(), pixels.height()},
                           Rect{bounds.x, bounds.y, pixels.width(), pixels.height()});
    if (limit) held_ = intersect_rect(held_, *limit);
  }

  // The canvas rect whose pixels count (empty without pixels).
  Rect held() const { return held_; }
  bool opaque_pixels() const { return pixels_.format().channels < 4; }

  float at(int x, int y) const {
    if (!held_.contains(x, y)) return 0.0f;
    return read(x, y);
  }

  // The plane over r; zero where no pixel counts.
  std::vector<float> plane(Rect r) const {
    std::vector<float> out(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height),
                           0.0f);
    const Rect overlap = intersect_rect(r, held_);
    for (int y = overlap.y; y < overlap.y + overlap.height; ++y) {
      float* row =
          out.data() + static_cast<std::size_t>(y - r.y) * static_cast<std::size_t>(r.width);
      for (int x = overlap.x; x < overlap.x + overlap.width; ++x) {
        row[x - r.x] = read(x, y);
      }
    }
    return out;
  }

 private:
  float read(int x, int y) const {
    const std::int64_t row = static_cast<std::int64_t>(y) - origin_y_;
    const std::int64_t column = static_cast<std::int64_t>(x) - origin_x_;
    if (row < 0 || column < 0 || row >= pixels_.height() || column >= pixels_.width() ||
        pixels_.byte_size() == 0) {
      return 0.0f;
    }
    const float a = pixel_alpha(pixels_.row(static_cast<int>(row)).data() + std::size_t(column) * pixel_bytes_,
                                pixels_.format());
    if (gate_ && a > 0.0f) return a * layer_mask_alpha_for_effect(layer_, x, y, placement_);
    return a;
  }

  const PixelBuffer& pixels_;
  const Layer& layer_;
  std::optional<Rect> placement_;
  std::int64_t origin_x_ = 0;
  std::int64_t origin_y_ = 0;
  Rect held_;
  std::size_t pixel_bytes_ = 0;
  bool gate_ = false;
};

struct BandExtents {
  float outer = 0.0f;
  float inner = 0.0f;
};

BandExtents band_extents(float size, LayerStrokePosition position) {
  switch (position) {
    case LayerStrokePosition::outside:
      return {size, 0.0f};
    case LayerStrokePosition::inside:
      return {0.0f, size};
    case LayerStrokePosition::center:
      return {size * 0.5f, size * 0.5f};
  }
  return {size, size};
}

// The distance from pixel (x, y) of the plane `a` (w x h) to the nearest pixel of alpha 0.5
// or more, when one lies within kCoreReach - 1 pixels along both axes (any other is farther
// than the promotion distance); above that distance otherwise.
float distance_to_solid(const std::vector<float>& a, int w, int h, int x, int y) {
  constexpr int kHalf = kCoreReach - 1;
  int nearest = 1 << 20;
  for (int dy = std::max(-kHalf, -y); dy <= std::min(kHalf, h - 1 - y); ++dy) {
    const float* row = a.data() + static_cast<std::size_t>(y + dy) * static_cast<std::size_t>(w);
    for (int dx = std::max(-kHalf, -x); dx <= std::min(kHalf, w - 1 - x); ++dx) {
      if (row[x + dx] >= 0.5f) nearest = std::min(nearest, dx * dx + dy * dy);
    }
  }
  return std::sqrt(static_cast<float>(nearest));
}

// Whether a faint pixel at `distance` from the solid pixels stays out of the core: within 2
// pixels always; beyond 3 + sqrt 2 never; in between when the shape reaches half coverage
// within 3 pixels of it.
template <typename ReachesHalf>
bool faint_pixel_stays_out(float distance, const ReachesHalf& reaches_half) {
  if (!(distance > kFaintKeptDistance)) return true;
  if (distance > kFaintPromotionDistance) return false;
  return reaches_half();
}

// The solid core of the shape alpha `a` (w x h): pixels of alpha 0.5 and above; faint
// pixels join it when there is no solid pixel at all, or when they stand apart from the
// solid ones (faint_pixel_stays_out). Distances are measured to the solid pixels of the
// plane before any faint pixel joins.
std::vector<float> shape_core(const std::vector<float>& a, int w, int h) {
  std::vector<float> core(a.size(), 0.0f);
  bool solid = false;
  bool faint = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] >= 0.5f) {
      core[i] = 1.0f;
      solid = true;
    } else if (a[i] > 0.0f) {
      faint = true;
    }
  }
  if (!solid) {
    for (std::size_t i = 0; i < a.size(); ++i) core[i] = a[i] > 0.0f ? 1.0f : 0.0f;
    return core;
  }
  if (!faint) return core;
  std::size_t i = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, ++i) {
      if (!(a[i] > 0.0f) || a[i] >= 0.5f) continue;
      const bool stays = faint_pixel_stays_out(distance_to_solid(a, w, h, x, y), [&] {
        return stroke_matte_reaches_half_coverage_near(a, w, h, x, y, kHalfCoverageRadius);
      });
      if (!stays) core[i] = 1.0f;
    }
  }
  return core;
}

// One side of the band around a shape with partly covered pixels: at every pixel the
// largest extent + w_q - d over the seeds q (w_q > 0) at distance d, clamped to 0..1. The
// nearest seed gives a first value; only where that leaves the pixel between empty and
// full can a seed up to one pixel farther (and heavier) do better, so those are searched.
std::vector<float> weighted_band_side(const std::vector<float>& weight, int w, int h,
                                      float extent) {
  const std::size_t count = weight.size();
  std::vector<float> band(count, 0.0f);
  std::vector<std::uint8_t> seeds(count);
  for (std::size_t i = 0; i < count; ++i) seeds[i] = weight[i] > 0.0f;
  const NearestSeedField field = nearest_seed_field(seeds, w, h);
  if (field.seed.empty()) return band;
  // Offsets within reach, nearest first.
  const int reach = static_cast<int>(std::ceil(extent)) + 2;
  struct Offset {
    int d2, dx, dy;
  };
  std::vector<Offset> offsets;
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      if (dx * dx + dy * dy <= reach * reach) offsets.push_back({dx * dx + dy * dy, dx, dy});
    }
  }
  std::sort(offsets.begin(), offsets.end(), [](const Offset& l, const Offset& r) {
    return l.d2 != r.d2 ? l.d2 < r.d2 : (l.dy != r.dy ? l.dy < r.dy : l.dx < r.dx);
  });
  std::size_t i = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, ++i) {
      const std::int64_t q = field.seed[i];
      if (q < 0) continue;
      const float nearest = std::sqrt(field.squared_distance[i]);
      float best = extent + weight[static_cast<std::size_t>(q)] - nearest;
      if (best < 1.0f && extent + 1.0f - nearest > 0.0f) {
        const float farthest = nearest + 1.0f;
        const int first_d2 = static_cast<int>(field.squared_distance[i]);
        auto it = std::lower_bound(offsets.begin(), offsets.end(), first_d2,
                                   [](const Offset& o, int d2) { return o.d2 < d2; });
        for (; it != offsets.end(); ++it) {
          const float d = std::sqrt(static_cast<float>(it->d2));
          if (d > farthest) break;
          const int sx = x + it->dx;
          const int sy = y + it->dy;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          const float wq = weight[static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) +
                                  static_cast<std::size_t>(sx)];
          if (wq > 0.0f) best = std::max(best, extent + wq - d);
        }
      }
      band[i] = clamp_unit(best);
    }
  }
  return band;
}

// The band around a shape, placed as Photoshop places it: a pixel of alpha a stands for
// an edge that covers a of it, so the band's outer side runs `outer` pixels beyond that
// edge (outer + a_q - d from a pixel q of alpha a_q > 0 at distance d, the most any such
// pixel gives) and its inner side `inner` pixels within it (inner + (1 - a_q) - d from a
// pixel q that is not opaque). On a shape of opaque and clear pixels this is the
// whole-pixel band of the distances between pixel centres. The outer side covers the part
// of a pixel the shape leaves clear, the inner side the part it covers. With `interior`
// not null, the plane it points to receives the inner side.
std::vector<float> shape_band(const std::vector<float>& a, int w, int h,
                                      BandExtents extents, std::vector<float>* interior) {
  const std::size_t count = a.size();
  std::vector<float> outer(count, 0.0f);
  std::vector<float> inner(count, 0.0f);
  if (extents.outer > 0.0f) {
    outer = weighted_band_side(a, w, h, extents.outer);
  }
  if (extents.inner > 0.0f) {
    std::vector<float> clear(count);
    for (std::size_t i = 0; i < count; ++i) clear[i] = a[i] < 1.0f ? 1.0f - a[i] : 0.0f;
    inner = weighted_band_side(clear, w, h, extents.inner);
  }
  std::vector<float> coverage(count);
  for (std::size_t i = 0; i < count; ++i) {
    coverage[i] = clamp_unit(inner[i] * a[i] + (1.0f - a[i]) * outer[i]);
  }
  if (interior != nullptr) *interior = std::move(inner);
  return coverage;
}

std::vector<float> compute_stroke_mask(const ShapeAlpha& alpha, Rect m, float size,
                                       LayerStrokePosition position, std::vector<float>* burst,
                                       const StrokeMaskRoutes* routes,
                                       std::vector<float>* interior) {
  const std::size_t count = static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.height);
  const BandExtents extents = band_extents(size, position);

  // The core over m, found over a margin when m is one part of a larger mask.
  const Rect core_rect = routes != nullptr ? outset_rect(m, kCoreMargin) : m;
  std::vector<float> a = alpha.plane(core_rect);
  std::vector<float> core = shape_core(a, core_rect.width, core_rect.height);
  if (core_rect != m) {
    a = crop_plane(a, core_rect, m);
    core = crop_plane(core, core_rect, m);
  }

  const bool want_outer = extents.outer > 0.0f;
  const bool want_inner = extents.inner > 0.0f;
  const bool partial =
      std::any_of(a.begin(), a.end(), [](float v) { return v > 0.0f && v < 1.0f; });
  std::vector<float> coverage = shape_band(a, m.width, m.height, extents,
                                                   partial ? interior : nullptr);
  if (!partial && interior != nullptr) interior->clear();
  if (burst == nullptr) return coverage;

  // The band position of shape-burst strokes: distances from the shape's solid core.
  std::vector<float> shape(count);
  bool fractional = false;
  for (std::size_t i = 0; i < count; ++i) {
    shape[i] = core[i] > 0.0f && a[i] < 0.5f ? 1.0f : a[i];
    fractional = fractional || (shape[i] > 0.0f && shape[i] < 1.0f);
  }
  if (routes != nullptr) fractional = routes->fractional_edges;

  std::vector<float> outer;
  std::vector<float> inner;
  if (fractional) {
    const bool fine = routes != nullptr
                          ? routes->fine_grid
                          : static_cast<long long>(count) <= kStrokeFineGridLimit;
    stroke_distance_fields_on_route(shape, m.width, m.height, fine, want_outer, want_inner, outer,
                                    inner);
  } else {
    if (want_outer) outer = stroke_distance_field(core, m.width, m.height, true);
    if (want_inner) inner = stroke_distance_field(core, m.width, m.height, false);
  }
  shape.clear();
  shape.shrink_to_fit();

  if (burst != nullptr) {
    burst->assign(count, 0.0f);
    const float edge_out = want_outer ? extents.outer + 1.0f : 0.0f;
    const float edge_in = want_inner ? extents.inner + 1.0f : 0.0f;
    const float total = std::max(edge_in + edge_out, 1.0f);
    for (std::size_t i = 0; i < count; ++i) {
      float v = 0.0f;
      if (core[i] > 0.0f) {
        v = want_inner ? inner[i] + extents.outer : total;
      } else if (want_outer) {
        v = edge_out - outer[i];
      }
      (*burst)[i] = clamp_unit(v / total);
    }
  }
  return coverage;
}

// Whether the faint pixel (x, y) stays out of the core, judged from its neighbourhood in
// the whole shape, exactly as shape_core judges it over a plane that holds the
// neighbourhood.
bool faint_pixel_stays_apart(const ShapeAlpha& alpha, int x, int y) {
  constexpr int kSide = 2 * kCoreReach - 1;
  constexpr int kHalf = kCoreReach - 1;
  std::vector<float> window(kSide * kSide);
  for (int dy = -kHalf; dy <= kHalf; ++dy) {
    for (int dx = -kHalf; dx <= kHalf; ++dx) {
      window[static_cast<std::size_t>((dy + kHalf) * kSide + dx + kHalf)] =
          alpha.at(x + dx, y + dy);
    }
  }
  return faint_pixel_stays_out(distance_to_solid(window, kSide, kSide, kHalf, kHalf), [&] {
    return stroke_matte_reaches_half_coverage_near(window, kSide, kSide, kHalf, kHalf,
                                                   kHalfCoverageRadius);
  });
}

bool shape_has_fractional_edges(const ShapeAlpha& alpha, Rect area) {
  if (alpha.opaque_pixels()) return false;
  const Rect r = intersect_rect(area, alpha.held());
  bool solid = false;
  bool faint = false;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      const float a = alpha.at(x, y);
      if (a >= 0.5f) {
        if (a < 1.0f) return true;
        solid = true;
      } else if (a > 0.0f) {
        faint = true;
      }
    }
  }
  if (!solid || !faint) return false;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      const float a = alpha.at(x, y);
      if (a > 0.0f && a < 0.5f && faint_pixel_stays_apart(alpha, x, y)) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<float> stroke_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect bounds,
                                     Rect mask_rect, float size, LayerStrokePosition position,
                                     std::optional<Rect> mask_placement, bool gate,
                                     std::vector<float>* burst) {
  if (mask_rect.empty()) {
    if (burst != nullptr) burst->clear();
    return {};
  }
  const ShapeAlpha alpha(pixels, layer, bounds, mask_placement, gate);
  return compute_stroke_mask(alpha, mask_rect, size, position, burst, nullptr, nullptr);
}

StrokeMaskRoutes stroke_mask_routes(const PixelBuffer& pixels, const Layer& layer, Rect bounds,
                                    Rect full_mask_rect, std::optional<Rect> mask_placement,
                                    bool gate) {
  const ShapeAlpha alpha(pixels, layer, bounds, mask_placement, gate, full_mask_rect);
  StrokeMaskRoutes routes;
  routes.full_mask_rect = full_mask_rect;
  routes.fine_grid = static_cast<long long>(full_mask_rect.width) * full_mask_rect.height <=
                     kStrokeFineGridLimit;
  routes.fractional_edges = shape_has_fractional_edges(alpha, full_mask_rect);
  return routes;
}

std::vector<float> stroke_alpha_mask_in_part(const PixelBuffer& pixels, const Layer& layer,
                                             Rect bounds, Rect mask_rect, float size,
                                             LayerStrokePosition position,
                                             std::optional<Rect> mask_placement, bool gate,
                                             std::vector<float>* burst,
                                             const StrokeMaskRoutes& routes,
                                             std::vector<float>* interior) {
  if (mask_rect.empty()) {
    if (burst != nullptr) burst->clear();
    if (interior != nullptr) interior->clear();
    return {};
  }
  const ShapeAlpha alpha(pixels, layer, bounds, mask_placement, gate, routes.full_mask_rect);
  return compute_stroke_mask(alpha, mask_rect, size, position, burst, &routes, interior);
}

}  // namespace kestro::render_detail
