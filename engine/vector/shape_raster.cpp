// Vector shape rasters: one shape's fill and stroke painted and composited, compound parts
// stacked, each held where it varies with the colour it shows everywhere else, and the
// layer's pixels refreshed from its shape.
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
#include "model/mask_feather_reach.h"
#include "model/path_raster.h"
#include "vector/detail/bounded_coverage.h"
#include "vector/detail/centre_stroke.h"
#include "vector/detail/raster_edges.h"
#include "vector/detail/shape_paint.h"
#include "vector/drawing_extent.h"
#include "vector/path_raster_moves.h"
#include "vector/path_coverage.h"
#include "vector/stroke_outline.h"
#include "vector/vector_compound.h"
#include "vector/vector_mask_raster.h"

namespace kestro {

namespace {

using render_detail::BoundedCoverage;
using render_detail::grown_rect;

constexpr const char* kRasterStatusKey = "kestro.vector.raster_status";
// The reach of a shape stays within 2^29 of the origin.
constexpr double kMaxReachCoordinate = 536870912.0;
// The longest reach of a feather whose edges over a colour beyond that shows are found by drawing.
constexpr int kDrawnEdgeFeatherReach = 64;
// The most pixels a shape's sharp drawing covers for bounding where its feather can show; a
// larger one is bounded from its reach alone.
constexpr std::int64_t kMostSharpPixels = std::int64_t{1} << 24;

std::uint8_t clamp_round(double v) {
  return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v), 0, 255));
}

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

// The fill covers everything around the path, less what the path takes out: the outline
// switched off, inverted or missing, or a first shape that subtracts from everything.
bool outline_covers_around(const VectorShapeContent& content) {
  return content.disabled || content.invert || content.path.empty() ||
         content.path.subpaths.front().operation == 2;
}

// A gradient or pattern fill that shows beyond the outline (it covers everything around it, or
// a density lets it show there): it varies over all of any window, not only near the outline.
bool fill_varies_everywhere(const VectorShapeContent& content) {
  return content.stroke.fill_enabled && paints(content.fill) && content.fill.kind != VectorFillKind::solid &&
         (outline_covers_around(content) || content.density != 255);
}

// The fill's drawing covers every window it is drawn over: it covers everything around its
// outline, or it varies everywhere.
bool fill_covers_window(const VectorShapeContent& content) {
  return outline_covers_around(content) || fill_varies_everywhere(content);
}

// Whether the fill shows beyond the path's shapes: it covers everything around them, or a
// density lets it show there.
bool fill_shows_beyond(const VectorShapeContent& content) {
  return fill_covers_window(content) || content.density != 255;
}

// Whether the shape, or one of its compound parts, has a fill that varies everywhere.
bool varies_everywhere(const VectorShapeContent& content) {
  if (content.parts.empty()) return fill_varies_everywhere(content);
  return std::ranges::any_of(content.parts, [&](const VectorShapePart& part) {
    // Only a part's gradient or pattern fill can; its outline is looked at only then.
    const bool varying_paint = part.stroke.fill_enabled && paints(part.fill) && part.fill.kind != VectorFillKind::solid;
    return varying_paint && fill_varies_everywhere(vector_shape_part_content(content, part));
  });
}

// The fill's coverage over the whole working window, as every pixel of it.
CoverageBuffer fill_coverage(const VectorShapeContent& content, Rect working) {
  CoverageBuffer c;
  if (content.disabled) {
    c = rasterize_vector_path(VectorPath{}, VectorRasterOptions{working});
  } else if (content.invert) {
    LayerVectorMask mask;
    mask.path = content.path;
    mask.invert = true;
    c = rasterize_vector_mask_coverage(mask, working);
  } else {
    c = rasterize_vector_path(content.path, VectorRasterOptions{working});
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

// The coverage of a fill that shows beyond its outline, held where it varies over `working`
// (and over `also`, the stroke's bounds) with the value it has everywhere else.
BoundedCoverage bounded_fill_coverage(const VectorShapeContent& content, Rect working, Rect also) {
  BoundedCoverage c;
  if (content.disabled) {
    c.beyond = 255;
  } else {
    c = render_detail::bounded_path_coverage(content.path, working);
    if (content.invert) render_detail::invert_bounded_coverage(c);
  }
  render_detail::weaken_bounded_coverage(c, content.density);
  render_detail::widen_bounded_coverage(c, also, working);
  return c;
}

// Whether the shape's feather blurs at least `reach` pixels far (its box radii's sum).
bool feather_reach_at_least(const VectorShapeContent& content, int reach) {
  if (!(content.feather > 0.05)) return false;
  const std::array<int, 3> radii = mask_feather_box_radii(content.feather);
  return std::int64_t{radii[0]} + radii[1] + radii[2] >= reach;
}

// One shape over `window`. A fill that shows beyond the outline as one colour is drawn where it
// varies, with that colour beyond.
ShapeRasterResult one_shape(const VectorShapeContent& content, Rect window,
                            const PatternStore* patterns, const Layer* layer,
                            const VectorPaintBounds* paint_bounds, bool apart = true) {
  std::array<int, 3> radii{0, 0, 0};
  std::int64_t pad = 0;
  if (content.feather > 0.05) {
    radii = mask_feather_box_radii(content.feather);
    pad = std::int64_t{radii[0]} + radii[1] + radii[2];
  }
  const Rect working = pad != 0 ? grown_rect(window, pad) : window;
  const VectorStroke& stroke = content.stroke;

  CoverageBuffer outline;
  if (stroke.enabled && stroke.width > 0.0 && stroke.opacity > 0.0 && paints(stroke.content) &&
      !content.path.empty() && !content.disabled) {
    outline = rasterize_vector_stroke(content.path, stroke, VectorRasterOptions{working});
  }
  CoverageBuffer fill;
  std::uint8_t beyond = 0;
  const bool fills = stroke.fill_enabled && paints(content.fill);
  const bool bounded = fills && fill_shows_beyond(content) && content.fill.kind == VectorFillKind::solid;
  if (bounded) {
    BoundedCoverage drawn =
        bounded_fill_coverage(content, working, outline.coverage.empty() ? Rect{} : outline.bounds);
    fill = std::move(drawn.varying);
    beyond = drawn.beyond;
  } else if (fills) {
    fill = fill_coverage(content, working);
  }
  // A fill held where it varies covers its window wherever its colour beyond shows.
  const bool has_fill = !fill.coverage.empty() || (bounded && beyond != 0 && !working.empty());
  const bool has_stroke = !outline.coverage.empty();
  Rect rect;
  if (!fill.coverage.empty()) rect = fill.bounds;
  if (has_stroke) rect = unite_rect(rect, outline.bounds);
  ShapeRasterResult result;
  result.window = window;
  if (bounded && beyond != 0) {
    result.beyond = {content.fill.color.r, content.fill.color.g, content.fill.color.b, beyond};
    if (pad != 0) result.beyond = render_detail::feathered_colour(result.beyond);
  }
  if (rect.empty()) return result;

  result.bounds = rect;
  const bool separate = apart && has_fill && has_stroke && stroke.blend_mode == BlendMode::normal;
  // A painted fill that is the whole image becomes it, uncopied.
  const bool fill_is_image = !fill.coverage.empty() && fill.bounds == rect && !separate;
  if (!fill_is_image) result.image = PixelBuffer(rect.width, rect.height, PixelFormat::rgba8());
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
    PixelBuffer painted = render_detail::paint_coverage(fill, content.fill, paint_rect, patterns, layer, span);
    if (separate) place_rows(painted, fill.bounds, result.fill_image, rect);
    if (fill_is_image) {
      result.image = std::move(painted);
    } else {
      place_rows(painted, fill.bounds, result.image, rect);
    }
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
      outer_half = render_detail::centre_stroke_outside_fill(content.path, stroke, VectorRasterOptions{working});
    }
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) {
        const std::uint8_t* s = in + 4 * (std::size_t(y) * std::size_t(b.width) + std::size_t(x));
        // Where nothing of the stroke is painted, its image stays clear and the image as it is.
        if ((s[0] | s[1] | s[2] | s[3]) == 0) continue;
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
    // The feathered values inside the window do not depend on where the window ends: the
    // working window reaches the blur's reach past it. Only where they can differ from the colour
    // beyond are they worked out.
    const std::array<std::uint8_t, 4> unfeathered =
        bounded && beyond != 0 ? std::array<std::uint8_t, 4>{content.fill.color.r, content.fill.color.g,
                                                             content.fill.color.b, beyond}
                               : std::array<std::uint8_t, 4>{0, 0, 0, 0};
    const Rect padded = intersect_rect(grown_rect(rect, pad), working);
    const Rect shows =
        padded.empty() ? Rect{} : render_detail::feathered_images_show(result, radii, unfeathered, padded);
    const Rect final_rect = shows.empty() ? Rect{} : intersect_rect(shows, window);
    if (final_rect.empty()) {
      ShapeRasterResult none;
      none.window = result.window;
      none.beyond = result.beyond;
      return none;
    }
    render_detail::feather_shape_raster(result, radii, padded, final_rect, unfeathered);
  }
  return result;
}

struct PaintedPart {
  ShapeRasterResult result;
  double opacity = 1.0;
};

// One part's pixel (or the colour beyond it) composited over `o`.
void stack_part_pixel(const std::uint8_t* s, double opacity, std::uint8_t* o) {
  const double d = s[3] / 255.0 * opacity;
  if (!(d > 0.0)) return;
  const double f = (1.0 - d) * o[3] / 255.0;
  if (f == 0.0) {
    // Over nothing, or opaque: each channel is the part's (s d / d rounds to it).
    o[0] = s[0];
    o[1] = s[1];
    o[2] = s[2];
    o[3] = clamp_round(d * 255.0);
    return;
  }
  for (int c = 0; c < 3; ++c) o[c] = clamp_round((s[c] * d + o[c] * f) / (d + f));
  o[3] = clamp_round((d + f) * 255.0);
}

// Every part drawn held where it varies and stacked: over the union of what the parts hold,
// each pixel takes every part's pixel there (or its colour beyond) in order; everywhere else
// the parts' colours beyond stacked.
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
    ShapeRasterResult result = one_shape(vector_shape_part_content(content, part), window, patterns, &scratch,
                                         part_bounds ? &*part_bounds : nullptr);
    if (!result.bounds.empty()) rect = unite_rect(rect, result.bounds);
    painted.push_back({std::move(result), double(part.fill_opacity) * double(part.opacity)});
  }
  ShapeRasterResult out;
  out.window = window;
  for (const PaintedPart& part : painted) stack_part_pixel(part.result.beyond.data(), part.opacity, out.beyond.data());
  if (rect.empty()) return out;
  out.bounds = rect;
  out.image = PixelBuffer(rect.width, rect.height, PixelFormat::rgba8());
  std::uint8_t* image = out.image.mutable_bytes().data();
  for (const PaintedPart& part : painted) {
    const Rect b = part.result.bounds;
    const bool held = !b.empty() && !part.result.image.empty();
    const bool beyond_shows = part.result.beyond[3] != 0;
    if (!held && !beyond_shows) continue;
    const std::uint8_t* in = held ? part.result.image.const_bytes().data() : nullptr;
    // A pixel stacked depends on the part's pixel and the one below alone, which neighbours
    // mostly share (inside a part, and where parts overlap): the last one is kept.
    std::array<std::uint8_t, 8> last_in{};
    std::array<std::uint8_t, 4> last_out{};
    bool known = false;
    for (int y = 0; y < rect.height; ++y) {
      const std::int64_t py = std::int64_t{rect.y} + y;
      const bool row_held = held && py >= b.y && py < std::int64_t{b.y} + b.height;
      if (!row_held && !beyond_shows) continue;
      for (int x = 0; x < rect.width; ++x) {
        const std::int64_t px = std::int64_t{rect.x} + x;
        const std::uint8_t* s = part.result.beyond.data();
        if (row_held && px >= b.x && px < std::int64_t{b.x} + b.width) {
          s = in + 4 * (std::size_t(py - b.y) * std::size_t(b.width) + std::size_t(px - b.x));
        } else if (!beyond_shows) {
          continue;
        }
        std::uint8_t* o = image + 4 * (std::size_t(y) * std::size_t(rect.width) + std::size_t(x));
        if (known && std::equal(s, s + 4, last_in.begin()) && std::equal(o, o + 4, last_in.begin() + 4)) {
          std::copy(last_out.begin(), last_out.end(), o);
          continue;
        }
        std::copy(s, s + 4, last_in.begin());
        std::copy(o, o + 4, last_in.begin() + 4);
        stack_part_pixel(s, part.opacity, o);
        std::copy(o, o + 4, last_out.begin());
        known = true;
      }
    }
  }
  return out;
}

// The images of `result` (over its bounds) with the colour beyond laid over the rest of its
// window, as one drawing of the whole window.
ShapeRasterResult whole_of(ShapeRasterResult result) {
  if (result.window.empty() || result.beyond[3] == 0) {
    result.window = Rect{};
    result.beyond = {0, 0, 0, 0};
    return result;
  }
  const Rect window = result.window;
  const auto over_window = [&](const PixelBuffer& part, const std::array<std::uint8_t, 4>& beyond) {
    return path_raster_pixels_over(PathRaster{window, result.bounds, part, beyond}, window);
  };
  ShapeRasterResult whole;
  whole.bounds = window;
  whole.image = over_window(result.image, result.beyond);
  if (!result.fill_image.empty()) whole.fill_image = over_window(result.fill_image, result.beyond);
  if (!result.stroke_image.empty()) whole.stroke_image = over_window(result.stroke_image, {0, 0, 0, 0});
  return whole;
}

}  // namespace

ShapeRasterResult draw_vector_shape(const VectorShapeContent& content, Rect window,
                                    const PatternStore* patterns, const Layer* layer,
                                    const VectorPaintBounds* paint_bounds, bool apart) {
  if (!content.parts.empty()) return compound_shape(content, window, patterns, paint_bounds);
  return one_shape(content, window, patterns, layer, paint_bounds, apart);
}

ShapeRasterResult rasterize_vector_shape(const VectorShapeContent& content, Rect window,
                                         const PatternStore* patterns, const Layer* layer,
                                         const VectorPaintBounds* paint_bounds) {
  return whole_of(draw_vector_shape(content, window, patterns, layer, paint_bounds));
}

Rect vector_shape_raster_area(const Layer& layer, const VectorShapeContent& content, Rect canvas) {
  if (canvas.empty() || fill_covers_window(content)) return canvas;
  return grown_rect(canvas, std::max(kShapeRasterMargin, layer_effect_padding(layer)));
}

Rect vector_shape_cut_place(const Layer& layer, const VectorShapeContent& content, Rect area, Rect canvas,
                            const PatternStore* patterns) {
  const std::optional<Rect> reach = vector_shape_reach(content);
  if (!reach) return {};
  const VectorPaintBounds paint = vector_shape_paint_bounds(layer, content, canvas);
  // Where the drawing ends, found by drawing strips of `within` inwards from each side.
  const auto drawn_extent = [&](Rect within) {
    return drawing_extent(within, [&](Rect strip) {
      ShapeRasterResult drawn = draw_vector_shape(content, strip, patterns, &layer, &paint, false);
      return path_raster_trimmed(PathRaster{strip, drawn.bounds, std::move(drawn.image), drawn.beyond}).bounds;
    });
  };
  // A feathered drawing stands where it can show, as its sharp drawing bounds it, whether the
  // area cuts it or not: its place then stays the same as it moves into or out of the area.
  if (const std::optional<Rect> shows = feathered_shape_shows(content, patterns, &layer, &paint)) {
    // Over a colour beyond that shows, that bound is where any plane the blur works on can leave
    // its value beyond, which may lie a few pixels past the pixels that differ; a short feather's
    // edges within it are found by drawing, each strip costing no more than the feather's short
    // reach around it.
    if (shows->empty() || !fill_shows_beyond(content) || mask_feather_reach(content.feather) > kDrawnEdgeFeatherReach) {
      return *shows;
    }
    return drawn_extent(*shows);
  }
  if (intersect_rect(*reach, area) == *reach) return {};
  // The held bounds do not tell where the drawing ends even on a side the area does not cut: its
  // farthest pixel on that side may lie in the part cut away. Every side is found afresh.
  return drawn_extent(*reach);
}

void update_vector_shape_raster(Layer& layer, Rect rect, const PatternStore* patterns) {
  if (!layer.vector_shape()) return;
  const VectorShapeContent& content = *layer.vector_shape();
  const Rect area = vector_shape_raster_area(layer, content, rect);
  const VectorPaintBounds paint_bounds = vector_shape_paint_bounds(layer, content, rect);
  const Rect place = vector_shape_cut_place(layer, content, area, rect, patterns);
  // A drawing feathered farther than a move's slack that shows past its area is held that slack
  // past it too, wherever it can show: each window of it drawn later would cost the blur's reach
  // around it, however few pixels a move brings into view.
  Rect drawn_over = area;
  if (feather_reach_at_least(content, kPathRasterSlack) && !place.empty() && intersect_rect(place, area) != place) {
    drawn_over = unite_rect(area, intersect_rect(grown_rect(area, kPathRasterSlack), place));
  }
  ShapeRasterResult result = draw_vector_shape(content, drawn_over, patterns, &layer, &paint_bounds, false);
  PathRaster image{drawn_over, result.bounds, std::move(result.image), result.beyond};
  if (drawn_over == area) {
    image = path_raster_trimmed(std::move(image));
  } else {
    // Held over all of that slack where it can show, its colour beyond too, so that a move finds
    // every pixel it brings into view there carried, not only those that differ.
    const Rect held = intersect_rect(drawn_over, place);
    image.pixels = path_raster_pixels_over(image, held);
    image.bounds = held;
  }
  image.area = area;
  VectorShapeContent updated = content;
  updated.raster_area = area;
  updated.raster_beyond = image.beyond;
  updated.raster_place = place;
  layer.set_pixels(std::move(image.pixels));
  layer.set_bounds(image.bounds);
  updated.drawn_pixels = layer.pixel_revision();
  layer.set_vector_shape(std::move(updated));
  layer.metadata()[kRasterStatusKey] = "kestro_raster";
}

std::optional<Rect> feathered_shape_shows(const VectorShapeContent& content, const PatternStore* patterns,
                                          const Layer* layer, const VectorPaintBounds* paint_bounds) {
  if (!(content.feather > 0.05)) return std::nullopt;
  const std::array<int, 3> radii = mask_feather_box_radii(content.feather);
  const std::int64_t pad = std::int64_t{radii[0]} + radii[1] + radii[2];
  if (pad == 0) return std::nullopt;
  std::optional<VectorPaintBounds> part_bounds;
  if (paint_bounds) part_bounds = VectorPaintBounds{paint_bounds->paint_rect, std::nullopt, std::nullopt};
  // One shape, or one part of a compound one (each is feathered alone, then they are stacked).
  const auto shows = [&](const VectorShapeContent& one, const Layer* owner,
                         const VectorPaintBounds* bounds) -> std::optional<Rect> {
    VectorShapeContent sharp = one;
    sharp.feather = 0.0;
    const std::optional<Rect> reach = vector_shape_reach(sharp);
    if (!reach) return std::nullopt;
    const Rect padded = grown_rect(*reach, pad);
    if (std::int64_t{reach->width} * reach->height > kMostSharpPixels) {
      // Too large to draw for this: the reach taken as departing all over, on every plane; over a
      // clear beyond only as far as the alpha can round to another byte.
      PlaneDepartures all_over = plane_departures(*reach);
      std::fill(all_over.column_sums.begin(), all_over.column_sums.end(), 65535.0 * reach->height);
      std::fill(all_over.column_peaks.begin(), all_over.column_peaks.end(), 65535.0);
      std::fill(all_over.row_sums.begin(), all_over.row_sums.end(), 65535.0 * reach->width);
      std::fill(all_over.row_peaks.begin(), all_over.row_peaks.end(), 65535.0);
      Rect shows = intersect_rect(feather_exact_reach(all_over, radii), padded);
      if (!fill_shows_beyond(sharp)) shows = intersect_rect(shows, feather_peak_reach(*reach, 65535.0, radii, 128.0));
      return shows;
    }
    const ShapeRasterResult drawn = one_shape(sharp, *reach, patterns, owner, bounds);
    return render_detail::feathered_images_show(drawn, radii, drawn.beyond, padded);
  };
  if (content.parts.empty()) return shows(content, layer, paint_bounds);
  Rect all;
  for (const VectorShapePart& part : content.parts) {
    if (!(part.opacity > 0.0f) || !(part.fill_opacity > 0.0f)) continue;
    Layer scratch(0, "", LayerKind::pixel);
    set_layer_effects_reference_point(scratch, part.reference_x, part.reference_y);
    const std::optional<Rect> one =
        shows(vector_shape_part_content(content, part), &scratch, part_bounds ? &*part_bounds : nullptr);
    if (!one) return std::nullopt;
    if (!one->empty()) all = all.empty() ? *one : unite_rect(all, *one);
  }
  return all;
}

std::optional<Rect> vector_shape_reach(const VectorShapeContent& content) {
  if (content.disabled || content.path.empty() || varies_everywhere(content)) return std::nullopt;
  const std::optional<std::array<double, 4>> bounds = content.path.bounds();
  if (!bounds) return std::nullopt;
  double pad = 2.0;
  if (content.stroke.enabled) pad += 4.0 * content.stroke.width;
  for (const VectorShapePart& part : content.parts) {
    if (part.stroke.enabled) pad = std::max(pad, 2.0 + 4.0 * part.stroke.width);
  }
  if (content.feather > 0.05) {
    const std::array<int, 3> radii = mask_feather_box_radii(content.feather);
    pad += double(radii[0]) + radii[1] + radii[2];
  }
  const double x0 = std::floor((*bounds)[0] - pad);
  const double y0 = std::floor((*bounds)[1] - pad);
  const double x1 = std::ceil((*bounds)[2] + pad);
  const double y1 = std::ceil((*bounds)[3] + pad);
  for (const double edge : {x0, y0, x1, y1}) {
    if (!(edge >= -kMaxReachCoordinate && edge <= kMaxReachCoordinate)) return std::nullopt;
  }
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  return Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
              static_cast<std::int32_t>(y1 - y0)};
}

}  // namespace kestro
