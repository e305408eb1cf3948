// Vector shape rasters: one shape's fill and stroke painted and composited, compound parts
// stacked, and the layer's pixels refreshed from its shape.
#include "vector/shape_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "color/blend_modes.h"
#include "model/effect_padding.h"
#include "model/effects_reference_point.h"
#include "model/layer_vector_mask.h"
#include "model/mask_feather.h"
#include "vector/detail/centre_stroke.h"
#include "vector/detail/raster_edges.h"
#include "vector/detail/shape_paint.h"
#include "vector/path_coverage.h"
#include "vector/stroke_outline.h"
#include "vector/vector_compound.h"
#include "vector/vector_mask_raster.h"

namespace kestro {

namespace {

constexpr const char* kRasterStatusKey = "kestro.vector.raster_status";
// The widened window of a shape reaching past the canvas: coordinates within 2^29 of the
// origin and an area of at most max(2^18, four canvases).
constexpr double kMaxWindowCoordinate = 536870912.0;
constexpr std::int64_t kMinWindowAreaLimit = 262144;

std::uint8_t clamp_round(double v) {
  return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v), 0, 255));
}

Rect grown(Rect rect, std::int64_t by) {
  return render_detail::rect_from_bounds(std::int64_t{rect.x} - by, std::int64_t{rect.y} - by,
                                         std::int64_t{rect.x} + rect.width + by,
                                         std::int64_t{rect.y} + rect.height + by)
      .value_or(Rect{});
}

std::int64_t area(Rect r) { return r.empty() ? 0 : std::int64_t{r.width} * r.height; }

bool paints(const VectorFill& fill) { return static_cast<std::uint8_t>(fill.kind) != 0; }

// Copies rows of `source` (covering `from`) into `target` (covering `to`).
void place_rows(const PixelBuffer& source, Rect from, PixelBuffer& target, Rect to) {
  const std::uint8_t* in = source.const_bytes().data();
  std::uint8_t* out = target.mutable_bytes().data();
  for (int y = 0; y < from.height; ++y) {
    std::copy_n(in + 4 * std::size_t(y) * std::size_t(from.width), 4 * std::size_t(from.width),
                out + 4 * (std::size_t(from.y - to.y + y) * std::size_t(to.width) + std::size_t(from.x - to.x)));
  }
}

// Without rows, or for a shape that is not inverted (the inverted mask is drawn whole).
CoverageBuffer fill_coverage(const VectorShapeContent& content, Rect working,
                             std::optional<RasterRows> rows = std::nullopt) {
  CoverageBuffer c;
  if (content.disabled) {
    c = rasterize_vector_path(VectorPath{}, VectorRasterOptions{working, rows});
  } else if (content.invert) {
    LayerVectorMask mask;
    mask.path = content.path;
    mask.invert = true;
    c = rasterize_vector_mask_coverage(mask, working);
  } else {
    c = rasterize_vector_path(content.path, VectorRasterOptions{working, rows});
  }
  if (content.density == 255) return c;
  // The uncovered area shows with coverage 255 - density: the whole window at the value of
  // no coverage, then the covered pixels (c lies within the window).
  CoverageBuffer whole = render_detail::blank_coverage(working);
  if (whole.coverage.empty()) return whole;
  const int density = content.density;
  const auto weakened = [density](int v) {
    return static_cast<std::uint8_t>((v * density + (255 - density) * 255 + 127) / 255);
  };
  std::span<std::uint8_t> bytes = whole.coverage.mutable_bytes();
  std::fill(bytes.begin(), bytes.end(), weakened(0));
  if (c.coverage.empty()) return whole;
  const std::uint8_t* in = c.coverage.const_bytes().data();
  for (int y = 0; y < c.bounds.height; ++y) {
    std::uint8_t* row = bytes.data() + std::size_t(c.bounds.y - working.y + y) * std::size_t(working.width) +
                        std::size_t(c.bounds.x - working.x);
    const std::uint8_t* src = in + std::size_t(y) * std::size_t(c.bounds.width);
    for (int x = 0; x < c.bounds.width; ++x) row[x] = weakened(src[x]);
  }
  return whole;
}

// The coverage of a fill that shows beyond its outline as one value, drawn where it varies:
// over the plain path's own coverage united with `also` (the stroke's bounds), within
// `working`; every other pixel of `working` has the value `beyond`.
struct BeyondFill {
  CoverageBuffer varying;
  std::uint8_t beyond = 0;
};

BeyondFill bounded_fill_coverage(const VectorShapeContent& content, Rect working, Rect also) {
  const bool everywhere = content.disabled || content.path.empty();
  Rect near = also;
  if (!everywhere) {
    const CoverageBuffer plain = rasterize_vector_path(content.path, VectorRasterOptions{working});
    if (!plain.coverage.empty()) near = unite_rect(near, plain.bounds);
  }
  near = near.empty() ? Rect{} : intersect_rect(near, working);
  // Beyond the path's reach its coverage is 0: 255 inverted, and 255 without an outline.
  const int covered = everywhere || content.invert ? 255 : 0;
  const int density = content.density;
  BeyondFill out;
  out.beyond = static_cast<std::uint8_t>((covered * density + (255 - density) * 255 + 127) / 255);
  if (!near.empty()) out.varying = fill_coverage(content, near);
  return out;
}

// Whether the fill shows beyond the outline as one colour (and is drawn where it varies).
bool fill_beyond_is_one_colour(const VectorShapeContent& content) {
  return content.parts.empty() && !(content.feather > 0.05) && content.stroke.fill_enabled &&
         content.fill.kind == VectorFillKind::solid &&
         (content.density != 255 || content.invert || content.disabled || content.path.empty());
}

// With rows (only for a shape without feather, density or inversion, whose pixels depend
// on no other rows): those rows of the shape alone. Bounded (only for a shape
// vector_shape_drawn_bounded takes): a fill that shows beyond the outline as one colour is
// drawn where it varies, with that colour beyond, and a feather is not cut to the window;
// the result's window is the window.
ShapeRasterResult one_shape(const VectorShapeContent& content, Rect window,
                            const PatternStore* patterns, const Layer* layer,
                            const VectorPaintBounds* paint_bounds,
                            std::optional<RasterRows> rows = std::nullopt, bool bounded = false) {
  std::array<int, 3> radii{0, 0, 0};
  std::int64_t pad = 0;
  if (content.feather > 0.05) {
    radii = mask_feather_box_radii(content.feather);
    pad = std::int64_t{radii[0]} + radii[1] + radii[2];
  }
  const Rect working = pad != 0 ? grown(window, pad) : window;
  const VectorStroke& stroke = content.stroke;

  CoverageBuffer outline;
  if (stroke.enabled && stroke.width > 0.0 && stroke.opacity > 0.0 && paints(stroke.content) &&
      !content.path.empty() && !content.disabled) {
    outline = rasterize_vector_stroke(content.path, stroke, VectorRasterOptions{working, rows});
  }
  CoverageBuffer fill;
  std::uint8_t beyond = 0;
  const bool beyond_fill = bounded && fill_beyond_is_one_colour(content);
  if (beyond_fill) {
    BeyondFill drawn = bounded_fill_coverage(content, working, outline.coverage.empty() ? Rect{} : outline.bounds);
    fill = std::move(drawn.varying);
    beyond = drawn.beyond;
  } else if (stroke.fill_enabled && paints(content.fill)) {
    fill = fill_coverage(content, working, rows);
  }
  // A bounded fill covers its whole window (as drawn over it, its coverage is the window's).
  const bool has_fill = !fill.coverage.empty() || (beyond_fill && !working.empty());
  const bool has_stroke = !outline.coverage.empty();
  Rect rect;
  if (!fill.coverage.empty()) rect = fill.bounds;
  if (has_stroke) rect = unite_rect(rect, outline.bounds);
  ShapeRasterResult result;
  if (bounded) result.window = window;
  if (beyond_fill && beyond != 0) {
    result.beyond = {content.fill.color.r, content.fill.color.g, content.fill.color.b, beyond};
  }
  if (rect.empty()) return result;

  result.bounds = rect;
  result.image = PixelBuffer(rect.width, rect.height, PixelFormat::rgba8());
  const bool separate = has_fill && has_stroke && stroke.blend_mode == BlendMode::normal;
  if (separate) {
    result.fill_image = PixelBuffer(rect.width, rect.height, PixelFormat::rgba8());
    result.stroke_image = PixelBuffer(rect.width, rect.height, PixelFormat::rgba8());
  }
  const Rect paint_rect = paint_bounds ? paint_bounds->paint_rect : window;
  if (!fill.coverage.empty()) {
    // An aligned fill gradient spans the shape as painted: a centre or outside stroke
    // widens the layer and the fill's ramp with it, as Photoshop lays it out.
    std::optional<Rect> span = paint_bounds ? paint_bounds->fill_bounds : std::nullopt;
    if (!span && has_stroke) span = rect;
    const PixelBuffer painted =
        render_detail::paint_coverage(fill, content.fill, paint_rect, patterns, layer, span);
    place_rows(painted, fill.bounds, result.image, rect);
    if (separate) place_rows(painted, fill.bounds, result.fill_image, rect);
  }
  if (has_stroke) {
    const PixelBuffer painted = render_detail::paint_coverage(
        outline, stroke.content, paint_rect, patterns, layer,
        paint_bounds ? paint_bounds->stroke_bounds : std::nullopt);
    const Rect b = outline.bounds;
    const std::uint8_t* in = painted.const_bytes().data();
    std::uint8_t* image = result.image.mutable_bytes().data();
    std::uint8_t* alone = separate ? result.stroke_image.mutable_bytes().data() : nullptr;
    const double opacity = stroke.opacity;
    // An inside stroke lies within the path's fill and an outside one beside it, so on an
    // edge pixel the stroke covers the fill's own part of the pixel (inside) or only the
    // part the fill leaves uncovered (outside); a centre stroke covers both, the part
    // outside the fill being its outer half. Compositing stroke and fill as if they fell on
    // the pixel independently would count that shared edge twice: an inside stroke would
    // make the edge more opaque than the shape, an outside one would leave a seam and a
    // centre one would do both by halves. The fill the stroke overlaps is therefore taken
    // at its density under the stroke, over the stroke's area inside the fill. This holds
    // only where the fill is the path's own coverage.
    const bool shares_edges = has_fill && !content.invert && !content.disabled &&
                              content.density == 255 && stroke.blend_mode == BlendMode::normal;
    const bool aligned = shares_edges && stroke.alignment != 1;
    std::optional<CoverageBuffer> outer_half;
    if (shares_edges && stroke.alignment == 1) {
      outer_half = render_detail::centre_stroke_outside_fill(content.path, stroke,
                                                             VectorRasterOptions{working, rows});
    }
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) {
        const std::uint8_t* s = in + 4 * (std::size_t(y) * std::size_t(b.width) + std::size_t(x));
        const std::size_t at = 4 * (std::size_t(b.y - rect.y + y) * std::size_t(rect.width) +
                                    std::size_t(b.x - rect.x + x));
        if (alone != nullptr) {
          std::copy_n(s, 3, alone + at);
          alone[at + 3] = clamp_round(s[3] / 255.0 * opacity * 255.0);
        }
        const double d = s[3] / 255.0 * opacity;
        if (!(d > 0.0)) continue;
        std::uint8_t* o = image + at;
        const double f = o[3] / 255.0;
        Rgb8 color{s[0], s[1], s[2]};
        if (stroke.blend_mode != BlendMode::normal && f > 0.0) {
          color = composite_blended_rgb(color, {o[0], o[1], o[2]}, stroke.blend_mode, 1.0f,
                                        static_cast<float>(f));
        }
        // How opaque the fill is under the stroke.
        double under = f;
        const std::int64_t px = std::int64_t{b.x} + x;
        const std::int64_t py = std::int64_t{b.y} + y;
        if (aligned) {
          const int fc = render_detail::coverage_at(fill, px, py);
          under = stroke.alignment == 0 && fc > 0 ? std::min(1.0, o[3] / double(fc)) : 0.0;
        } else if (outer_half) {
          // The stroke's area inside the fill: all of it but its outer half, at most the
          // fill's own area.
          const int fc = render_detail::coverage_at(fill, px, py);
          const int sc = render_detail::coverage_at(outline, px, py);
          const int inner = std::clamp(sc - int(render_detail::coverage_at(*outer_half, px, py)), 0,
                                       std::min(sc, fc));
          under = fc > 0 && sc > 0 ? std::min(1.0, o[3] / double(fc)) * inner / sc : 0.0;
        }
        const double below = std::max(0.0, f - d * under);
        const double a = std::min(1.0, below + d);
        for (int c = 0; c < 3; ++c) {
          o[c] = clamp_round((color[std::size_t(c)] * d + o[c] * below) / (below + d));
        }
        o[3] = clamp_round(a * 255.0);
      }
    }
  }
  if (pad != 0) {
    const Rect padded = intersect_rect(grown(rect, pad), working);
    // The feathered values inside the window do not depend on where the window ends: a
    // bounded drawing keeps them all, to be cut to the window where the whole drawing is made.
    const Rect final_rect = padded.empty() || bounded ? padded : intersect_rect(padded, window);
    if (padded.empty() || final_rect.empty()) {
      ShapeRasterResult none;
      none.window = result.window;
      return none;
    }
    render_detail::feather_shape_raster(result, radii, padded, final_rect);
  }
  return result;
}

struct PaintedPart {
  ShapeRasterResult result;
  double opacity = 1.0;
};

ShapeRasterResult compound_shape(const VectorShapeContent& content, Rect window,
                                 const PatternStore* patterns,
                                 const VectorPaintBounds* paint_bounds) {
  std::optional<VectorPaintBounds> part_bounds;
  if (paint_bounds) part_bounds = VectorPaintBounds{paint_bounds->paint_rect, std::nullopt, std::nullopt};
  std::vector<PaintedPart> painted;
  Rect rect;
  for (const VectorShapePart& part : content.parts) {
    if (!(part.opacity > 0.0f) || !(part.fill_opacity > 0.0f)) continue;
    Layer scratch(0, "", LayerKind::pixel);
    set_layer_effects_reference_point(scratch, part.reference_x, part.reference_y);
    ShapeRasterResult result =
        rasterize_vector_shape(vector_shape_part_content(content, part), window, patterns,
                               &scratch, part_bounds ? &*part_bounds : nullptr);
    if (!result.bounds.empty()) rect = unite_rect(rect, result.bounds);
    painted.push_back({std::move(result), double(part.fill_opacity) * double(part.opacity)});
  }
  if (rect.empty()) return {};
  ShapeRasterResult out;
  out.bounds = rect;
  out.image = PixelBuffer(rect.width, rect.height, PixelFormat::rgba8());
  std::uint8_t* image = out.image.mutable_bytes().data();
  for (const PaintedPart& part : painted) {
    const Rect b = part.result.bounds;
    if (b.empty() || part.result.image.empty()) continue;
    const std::uint8_t* in = part.result.image.const_bytes().data();
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) {
        const std::uint8_t* s = in + 4 * (std::size_t(y) * std::size_t(b.width) + std::size_t(x));
        const double d = s[3] / 255.0 * part.opacity;
        if (!(d > 0.0)) continue;
        std::uint8_t* o = image + 4 * (std::size_t(b.y - rect.y + y) * std::size_t(rect.width) +
                                       std::size_t(b.x - rect.x + x));
        const double f = (1.0 - d) * o[3] / 255.0;
        for (int c = 0; c < 3; ++c) o[c] = clamp_round((s[c] * d + o[c] * f) / (d + f));
        o[3] = clamp_round((d + f) * 255.0);
      }
    }
  }
  return out;
}

// The fill covers the whole window, less what the path takes out: the outline switched off,
// inverted, missing, or a first shape that subtracts from everything.
bool fill_covers_window(const VectorShapeContent& content) {
  return content.disabled || content.invert || content.path.empty() ||
         content.path.subpaths.front().operation == 2;
}

// What the drawing of a shape whose fill follows its path can reach: the path's bounds grown by
// 2 pixels, four stroke widths and the feather's blur, rounded out; nothing when the shape's
// fill covers its window or the bounds leave the coordinate limits.
std::optional<Rect> padded_path_bounds(const VectorShapeContent& content) {
  if (fill_covers_window(content)) return std::nullopt;
  const std::optional<std::array<double, 4>> bounds = content.path.bounds();
  if (!bounds) return std::nullopt;
  double pad = 2.0;
  if (content.stroke.enabled) pad += 4.0 * content.stroke.width;
  // A feathered shape spreads as far as its blur reaches: a window off the canvas holds that
  // too, as the canvas does, so that the shape has the same pixels wherever it stands.
  if (content.feather > 0.05) {
    const std::array<int, 3> radii = mask_feather_box_radii(content.feather);
    pad += double(radii[0]) + radii[1] + radii[2];
  }
  const double x0 = std::floor((*bounds)[0] - pad);
  const double y0 = std::floor((*bounds)[1] - pad);
  const double x1 = std::ceil((*bounds)[2] + pad);
  const double y1 = std::ceil((*bounds)[3] + pad);
  for (const double edge : {x0, y0, x1, y1}) {
    if (!(edge >= -kMaxWindowCoordinate && edge <= kMaxWindowCoordinate)) return std::nullopt;
  }
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  return Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
              static_cast<std::int32_t>(y1 - y0)};
}

// The most a shape's window may hold: four canvases, and at least a 512 x 512 square, so that
// what a shape draws beyond the canvas stays in proportion to the canvas.
std::int64_t window_area_limit(Rect rect) { return std::max(kMinWindowAreaLimit, 4 * area(rect)); }

// How far past the canvas a shape too large for its window is still drawn: at least 256
// pixels, and as far as the layer's effects reach, so that the edge where the drawing stops
// stays out of sight, effects and all.
constexpr int kMinCutMargin = 256;
int cut_margin(const Layer& layer) { return std::max(kMinCutMargin, layer_effect_padding(layer)); }

// The window of update_vector_shape_raster: the canvas, or the canvas united with the
// shape's padded bounds when those stay within the coordinate and size limits. The union
// itself is held to the size limit too, so a small shape far from the canvas cannot span a
// huge raster between the two: beyond it, a shape clear of the canvas gets its padded bounds
// alone when they are within the limit (unless it is drawn from its data, as a density or
// feather shows it beyond them), and any other what lies of it within `margin` of the canvas
// (nothing, far off the canvas), drawn again when a move brings more of it near. `padded` is
// padded_path_bounds(content).
Rect shape_window(const VectorShapeContent& content, const std::optional<Rect>& padded, Rect rect, int margin) {
  if (!padded) return rect;
  const std::int64_t limit = window_area_limit(rect);
  if (area(*padded) <= limit) {
    const Rect window = unite_rect(rect, *padded);
    if (area(window) <= limit) return window;
    // A shape off the canvas (moved there, or left there by a crop or turn) is drawn where it
    // stands, so that moved back it shows as it was; one drawn from its data shows on the
    // canvas too, and a move draws it again anyway.
    if (!vector_shape_drawn_from_data(content) && intersect_rect(*padded, rect).empty()) return *padded;
  }
  const Rect near = intersect_rect(*padded, grown(rect, margin));
  return near.empty() ? rect : unite_rect(rect, near);
}

// The window for the shape's own padded bounds.
Rect shape_window(const VectorShapeContent& content, Rect rect, int margin) {
  return shape_window(content, padded_path_bounds(content), rect, margin);
}

// A fill that covers the whole window (no outline, or a disabled one) shows only where the
// layer's mask lets it, when the mask hides what lies outside its pixels: an aligned fill
// gradient spans that extent, as Photoshop lays out a masked gradient fill layer.
std::optional<Rect> masked_fill_extent(const Layer& layer, const VectorShapeContent& content) {
  const bool whole_window = content.disabled || content.path.empty();
  const std::optional<LayerMask>& mask = layer.mask();
  if (!whole_window || content.invert || !mask || mask->disabled || mask->default_color != 0 ||
      mask->density != 255 || mask->bounds.empty()) {
    return std::nullopt;
  }
  return mask->bounds;
}

}  // namespace

bool vector_shape_drawn_bounded(const VectorShapeContent& content) {
  return content.parts.empty() && (content.feather > 0.05 || fill_beyond_is_one_colour(content));
}

ShapeRasterResult rasterize_vector_shape(const VectorShapeContent& content, Rect window,
                                         const PatternStore* patterns, const Layer* layer,
                                         const VectorPaintBounds* paint_bounds) {
  if (!content.parts.empty()) return compound_shape(content, window, patterns, paint_bounds);
  return one_shape(content, window, patterns, layer, paint_bounds);
}

void update_vector_shape_raster(Layer& layer, Rect rect, const PatternStore* patterns) {
  if (!layer.vector_shape()) return;
  const VectorShapeContent& content = *layer.vector_shape();
  const Rect window = shape_window(content, rect, cut_margin(layer));
  std::optional<VectorPaintBounds> paint_bounds;
  if (window != rect) paint_bounds = VectorPaintBounds{rect, std::nullopt, std::nullopt};
  if (const std::optional<Rect> shown = masked_fill_extent(layer, content)) {
    if (!paint_bounds) paint_bounds = VectorPaintBounds{rect, std::nullopt, std::nullopt};
    paint_bounds->fill_bounds = shown;
  }
  ShapeRasterResult result =
      vector_shape_drawn_bounded(content) && !(window.empty())
          ? one_shape(content, window, patterns, &layer, paint_bounds ? &*paint_bounds : nullptr,
                      std::nullopt, true)
          : rasterize_vector_shape(content, window, patterns, &layer,
                                   paint_bounds ? &*paint_bounds : nullptr);
  VectorShapeContent updated = content;
  updated.fill_raster = std::move(result.fill_image);
  updated.stroke_raster = std::move(result.stroke_image);
  updated.raster_window = result.window;
  updated.raster_beyond = result.beyond;
  layer.set_pixels(std::move(result.image));
  layer.set_bounds(result.bounds);
  layer.set_vector_shape(std::move(updated));
  layer.metadata()[kRasterStatusKey] = "kestro_raster";
}

std::optional<Rect> vector_shape_raster_moves_along(const Layer& layer, const VectorShapeContent& before,
                                                    const VectorShapeContent& moved, Rect bounds,
                                                    int dx, int dy, Rect rect) {
  const auto status = layer.metadata().find(kRasterStatusKey);
  if (status == layer.metadata().end() || status->second != "kestro_raster") return std::nullopt;
  const auto colour_only = [](const VectorFill& paint) {
    return paint.kind == VectorFillKind::solid || !paints(paint);
  };
  if (!before.parts.empty() || !moved.parts.empty() || bounds.empty() ||
      (before.stroke.fill_enabled && !colour_only(before.fill)) ||
      (before.stroke.enabled && !colour_only(before.stroke.content)) || before.fill != moved.fill ||
      before.stroke != moved.stroke || before.density != moved.density ||
      before.feather != moved.feather || before.invert != moved.invert ||
      before.disabled != moved.disabled || before.path.subpaths.size() != moved.path.subpaths.size()) {
    return std::nullopt;
  }
  for (std::size_t s = 0; s < before.path.subpaths.size(); ++s) {
    const PathSubpath& p = before.path.subpaths[s];
    const PathSubpath& q = moved.path.subpaths[s];
    if (p.anchors.size() != q.anchors.size() || p.closed != q.closed || p.operation != q.operation ||
        p.shape_group != q.shape_group) {
      return std::nullopt;
    }
    for (std::size_t k = 0; k < p.anchors.size(); ++k) {
      const PathAnchor& a = p.anchors[k];
      const PathAnchor& b = q.anchors[k];
      const std::array<std::array<double, 3>, 6> pairs{{{a.x, b.x, double(dx)},
                                                        {a.y, b.y, double(dy)},
                                                        {a.in_x, b.in_x, double(dx)},
                                                        {a.in_y, b.in_y, double(dy)},
                                                        {a.out_x, b.out_x, double(dx)},
                                                        {a.out_y, b.out_y, double(dy)}}};
      for (const auto& [from, to, step] : pairs) {
        // Halves round away from 0: points stay on the positive side for an exact move.
        if (!std::isfinite(from) || !std::isfinite(to) || from < 0.0 || to < 0.0) return std::nullopt;
        if (render_detail::to_fixed(to) != render_detail::to_fixed(from) + 256 * std::int64_t(step)) {
          return std::nullopt;
        }
      }
    }
  }
  // The drawing is made over the window grown by the feather's reach; what it reached there
  // before and after the move must stand clear of that area's edges, where nothing was cut.
  std::int64_t pad = 0;
  if (before.feather > 0.05) {
    const std::array<int, 3> radii = mask_feather_box_radii(before.feather);
    pad = std::int64_t{radii[0]} + radii[1] + radii[2];
  }
  const Rect from_window =
      before.raster_window.empty() ? shape_window(before, rect, cut_margin(layer)) : before.raster_window;
  const Rect to_window = shape_window(moved, rect, cut_margin(layer));
  const Rect from_inner = grown(from_window, pad - 1);
  const Rect to_inner = grown(to_window, pad - 1);
  const std::int64_t x = std::int64_t{bounds.x} + dx;
  const std::int64_t y = std::int64_t{bounds.y} + dy;
  const Rect shifted = render_detail::rect_from_bounds(x, y, x + bounds.width, y + bounds.height).value_or(Rect{});
  if (from_inner.empty() || to_inner.empty() || intersect_rect(bounds, from_inner) != bounds || shifted.empty() ||
      intersect_rect(shifted, to_inner) != shifted) {
    return std::nullopt;
  }
  return to_window;
}

bool vector_shape_drawing_cut(const Layer& layer, const VectorShapeContent& content, Rect rect) {
  // No padded bounds: the fill covers the window, or the path leaves the coordinate limits.
  const std::optional<Rect> padded = padded_path_bounds(content);
  if (!padded) return true;
  const Rect window = shape_window(content, padded, rect, cut_margin(layer));
  return intersect_rect(*padded, window) != *padded;
}

std::optional<ShapeRasterResult> vector_shape_raster_rows(const Layer& layer, Rect rect,
                                                          const PatternStore* patterns,
                                                          Rect bounds, RasterRows rows) {
  if (!layer.vector_shape()) return std::nullopt;
  const VectorShapeContent& content = *layer.vector_shape();
  const VectorFill& stroke_paint = content.stroke.content;
  if (!content.parts.empty() || content.feather > 0.05 || content.density != 255 || content.invert ||
      (content.stroke.enabled && stroke_paint.kind == VectorFillKind::gradient &&
       stroke_paint.gradient.align)) {
    return std::nullopt;
  }
  const Rect window = shape_window(content, rect, cut_margin(layer));
  VectorPaintBounds paint_bounds{rect, bounds, std::nullopt};
  if (const std::optional<Rect> shown = masked_fill_extent(layer, content)) paint_bounds.fill_bounds = shown;
  return one_shape(content, window, patterns, &layer, &paint_bounds, rows);
}

}  // namespace kestro
