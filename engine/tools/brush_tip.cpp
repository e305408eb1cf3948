// Tip-image dabs, tip segments with spacing and dynamics, and the stationary airbrush.
#include "tools/brush_tip.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <optional>

#include "tools/brush_painting.h"
#include "tools/brush_tip_shape.h"
#include "tools/detail/brush_walk.h"
#include "tools/editable_layer.h"
#include "tools/layer_growth.h"
#include "tools/pixel_writer.h"

namespace kestro {
namespace {

// A segment whose dabs could not all be walked in reasonable time (more than this many)
// skips the dabs that cannot reach the canvas, even when that changes the random draws of
// its dynamics.
constexpr double kMaxWalkedTipDabs = double(1 << 22);

// Colour dynamics
// ===============

struct Hsv {
  // All three run from 0 to 1, with h a fraction of a turn.
  double h = 0.0, s = 0.0, v = 0.0;
};

Hsv to_hsv(double r, double g, double b) {
  const double high = std::max({r, g, b});
  const double low = std::min({r, g, b});
  const double d = high - low;
  Hsv out;
  out.v = high;
  out.s = high <= 1e-12 ? 0.0 : d / high;
  // A grey has no hue and would divide by zero below, so h stays 0.
  if (d <= 1e-12) return out;
  double h;
  if (high == r) {
    h = (g - b) / d;
  } else if (high == g) {
    h = (b - r) / d + 2.0;
  } else {
    h = (r - g) / d + 4.0;
  }
  h /= 6.0;
  // Subtracting the floor wraps negative hues. For (1, 0, 0.5) h is -0.5 / 6 = -0.083, which
  // becomes 0.917.
  out.h = h - std::floor(h);
  return out;
}

void from_hsv(const Hsv& c, double rgb[3]) {
  const double scaled = c.h * 6.0;
  const double sector_floor = std::floor(scaled);
  const double f = scaled - sector_floor;
  // A hue that rounds up to a full turn gives sector 6, which wraps to 0 and keeps the table index
  // within 0..5.
  const int sector = ((int(std::fmod(sector_floor, 6.0)) % 6) + 6) % 6;
  const double p = c.v * (1.0 - c.s);
  const double q = c.v * (1.0 - f * c.s);
  const double t = c.v * (1.0 - (1.0 - f) * c.s);
  // One row per sixth of the turn. For h 0.5 with s and v 1, sector is 3 and f is 0, so the row
  // {p, q, v} gives (0, 1, 1).
  const double table[6][3] = {{c.v, t, p}, {q, c.v, p}, {p, c.v, t},
                              {p, q, c.v}, {t, p, c.v}, {c.v, p, q}};
  for (int i = 0; i < 3; ++i) rgb[i] = table[sector][i];
}

std::uint8_t byte_of(double v) { return std::uint8_t(std::clamp<long>(std::lround(v), 0, 255)); }

// The two colours are mixed first, then hue, saturation, purity and brightness shift the result in
// HSV. Alpha follows only the mix.
EditColor varied_color(const EditOptions& options, const BrushDabVariation& v) {
  const double m = std::clamp(v.mix, 0.0, 1.0);
  const EditColor a = options.color;
  const EditColor b = options.secondary_color;
  const auto mix = [m](std::uint8_t from, std::uint8_t to) {
    return (from + (to - from) * m) / 255.0;
  };
  Hsv hsv = to_hsv(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
  const double hue = hsv.h + v.hue + 1.0;
  hsv.h = hue - std::floor(hue);
  double s = std::clamp(hsv.s + v.saturation, 0.0, 1.0);
  const double purity = std::clamp(options.dynamics.purity, -1.0, 1.0);
  // Positive purity covers that fraction of the way to full saturation, negative purity scales
  // towards grey: s 0.4 becomes 0.7 at 0.5 and 0.2 at -0.5.
  s = purity >= 0.0 ? s + (1.0 - s) * purity : s * (1.0 + purity);
  hsv.s = s;
  hsv.v = std::clamp(hsv.v + v.brightness, 0.0, 1.0);
  double rgb[3];
  from_hsv(hsv, rgb);
  return {byte_of(255.0 * rgb[0]), byte_of(255.0 * rgb[1]), byte_of(255.0 * rgb[2]),
          byte_of(a.a + (b.a - a.a) * m)};
}

// Dots and texture
// ================

double dot_factor(const BrushDynamics& d, int size, double u, double v) {
  // The position is in tip space, so the dot grid turns, squashes and shrinks with the dab. With
  // size 20, dot_size 0.5 and dot_spacing 1, diameter and pitch are both 10, and u = 12 falls in
  // the cell centred on 15.
  const double diameter = std::max(std::clamp(d.dot_size, 0.05, 4.0) * std::max(size, 1), 1.0);
  const double pitch = std::max(std::clamp(d.dot_spacing, 0.1, 10.0) * diameter, 1.0);
  const double cu = (std::floor(u / pitch) + 0.5) * pitch;
  const double cv = (std::floor(v / pitch) + 0.5) * pitch;
  const double r = std::hypot(u - cu, v - cv);
  const double outer = diameter / 2.0;
  const double hard = std::clamp(d.dot_hardness, 0.0, 1.0) * outer;
  if (r <= hard) return 1.0;
  if (r >= outer) return 0.0;
  // Between the hard core and the rim coverage falls linearly: with outer 5 and hard 2.5, r = 4
  // gives 0.4.
  return 1.0 - (r - hard) / std::max(outer - hard, 0.001);
}

std::uint32_t texture_hash(int column, int row, double cell, std::uint32_t seed) {
  // Every pixel of a cell gets the same hash. Going through a signed 64-bit integer keeps negative
  // cells well defined, as converting a negative double straight to unsigned is not.
  const auto cell_row = std::uint32_t(std::int64_t(std::floor(row / cell)));
  const auto cell_column = std::uint32_t(std::int64_t(std::floor(column / cell)));
  std::uint32_t h = (cell_row * 0xd8163841u) ^ (cell_column * 0x8da6b343u) ^ seed;
  h ^= h >> 15;
  h *= 0x7feb352du;
  h ^= h >> 13;
  return h;
}

double texture_value(const BrushDynamics& d, int column, int row) {
  const double k = std::clamp(d.texture_scale, 0.01, 10.0);
  double value = 1.0;
  switch (d.texture_kind) {
    case 0:
      value = (texture_hash(column, row, std::max(3.0 * k, 1.0), d.texture_seed) & 0xffffu) / 65535.0;
      break;
    case 1: {
      long n = std::lround(6.0 * k);
      // At the smallest scale lround gives 0, which would make the modulo below divide by zero.
      if (n < 3) n = 2;
      const long w = std::max(n / 4, 1L);
      // The second modulo keeps the grid regular left of and above zero: with n = 6, column -1
      // maps to 5 rather than -1.
      const long cx = ((column % n) + n) % n;
      const long cy = ((row % n) + n) % n;
      value = (cx <= w || cy <= w) ? 0.95 : 0.28;
      break;
    }
    case 2:
      // The mask leaves 128 even values, of which 41 lie below 82, so about a third of the cells
      // turn dark.
      value = (texture_hash(column, row, std::max(2.0 * k, 1.0), d.texture_seed) & 0xfeu) < 82 ? 0.18 : 1.0;
      break;
    default:
      break;
  }
  if (d.texture_invert) value = 1.0 - value;
  return value;
}

// The coverage of the tip image at image position (ix, iy), bilinear, 0 outside.
double tip_sample(const BrushTipImage& tip, double ix, double iy) {
  const double fi = std::floor(ix), fj = std::floor(iy);
  // More than a pixel outside the image the result is -1, which the caller's a > 0 test drops just
  // like 0. The negated form also catches NaN before the casts to int.
  if (!(fi >= -1.0 && fi < tip.width && fj >= -1.0 && fj < tip.height)) return -1.0;
  const int i = int(fi), j = int(fj);
  const auto at = [&tip](int x, int y) -> double {
    // Neighbours beyond the edge count as 0, so the tip fades out over one pixel instead of ending
    // abruptly.
    if (x < 0 || y < 0 || x >= tip.width || y >= tip.height) return 0.0;
    return tip.alpha[std::size_t(y) * std::size_t(tip.width) + std::size_t(x)];
  };
  const double fx = ix - fi, fy = iy - fj;
  return (at(i, j) * (1.0 - fx) + at(i + 1, j) * fx) * (1.0 - fy) +
         (at(i, j + 1) * (1.0 - fx) + at(i + 1, j + 1) * fx) * fy;
}

// Dab placement
// =============

// The transform of a varied dab: its angle added to the tip's, its roundness and size
// squashing and shrinking the tip, its flips mirroring it.
TipDabTransform varied_transform(const EditOptions& options, const BrushDabVariation& v) {
  const double angle = (options.angle + v.angle) * std::numbers::pi / 180.0;
  // The two roundness values multiply: 0.5 from the variation and 50 in the options give r = 0.25,
  // an aspect of 4. Sizes above 1 are capped, so a dab is never larger than the tip image, and
  // tiny sizes stop at a factor of 100 instead of dividing by zero.
  const double r = std::clamp(v.roundness, 0.01, 1.0) * std::clamp(options.roundness, 1, 100) / 100.0;
  return {std::cos(angle),
          std::sin(angle),
          r < 0.01 ? 100.0 : 1.0 / std::min(1.0, r),
          v.size < 0.01 ? 100.0 : 1.0 / std::min(1.0, v.size),
          v.flip_x ? -1.0 : 1.0,
          v.flip_y ? -1.0 : 1.0};
}

// Adds dabs to the stroke's count (which fades read), saturating rather than overflowing.
void count_skipped_dabs(BrushDynamicsStrokeContext& context, double skipped) {
  // The sum is formed in double and capped before the cast, since a long skip could exceed the
  // 32-bit range.
  const double total = std::min(double(context.dab_index) + skipped, double(INT32_MAX));
  context.dab_index = std::int32_t(total);
}

double tip_reach(const EditOptions& options) {
  const BrushTipImage& tip = *options.tip;
  // The full diagonal covers the tip at any rotation, with a few pixels to spare. A 30 x 40 tip
  // gives 54; size 20 with scatter 2 adds another 80.
  double reach = std::hypot(double(tip.width), double(tip.height)) + 4.0;
  if (options.dynamics.scatter > 0) {
    reach += 2.0 * std::max(options.size, 1) * std::min(options.dynamics.scatter, 10.0);
  }
  return reach;
}

Rect place_tip_dabs(Document& document, std::uint64_t layer_id, double px, double py,
                    const EditOptions& options, bool erase, bool active,
                    BrushTipStrokeState& state) {
  const double angle = options.angle * std::numbers::pi / 180.0;
  const int roundness = std::clamp(options.roundness, 1, 100);
  Rect changed;
  if (!active) {
    const TipDabTransform transform{std::cos(angle), std::sin(angle), 100.0 / roundness, 1.0,
                                    1.0, 1.0};
    changed = paint_tip_dab(document, layer_id, px, py, options, erase, transform, 1.0f, nullptr);
  } else {
    // The count is drawn before any variation, and all draws share state.rng, so changing this
    // order would change how a seeded stroke looks.
    const int count = sample_dab_count(options.dynamics, state.rng, state.context);
    for (int i = 0; i < count; ++i) {
      const BrushDabVariation v =
          sample_dab_variation(options.dynamics, state.rng, state.context, options.size);
      changed = unite_rect(changed, paint_tip_dab(document, layer_id, px + v.offset_x,
                                                  py + v.offset_y, options, erase,
                                                  varied_transform(options, v),
                                                  float(v.opacity * v.flow), &v));
    }
  }
  // One step is added for the position, however many dabs it received.
  count_skipped_dabs(state.context, 1.0);
  return changed;
}

}  // namespace

bool brush_tip_usable(const BrushTipImage* tip) {
  // The sizes are tested for being positive first because a negative one would turn huge when
  // cast. The 64-bit product cannot overflow, and tip_sample relies on it when indexing alpha.
  return tip != nullptr && tip->width > 0 && tip->height > 0 &&
         tip->alpha.size() >= std::uint64_t(tip->width) * std::uint64_t(tip->height);
}

Rect paint_tip_dab(Document& document, std::uint64_t layer_id, double x, double y,
                   const EditOptions& options, bool erase, const TipDabTransform& transform,
                   float coverage, const BrushDabVariation* variation) {
  Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr || !brush_tip_usable(options.tip)) return {};
  if (!std::isfinite(x) || !std::isfinite(y)) return {};
  // This has to come before pixels and channels are read below, since adding alpha changes the
  // pixel format.
  if (erase) ensure_alpha_for_erase(*layer);
  const BrushTipImage& tip = *options.tip;
  const TipDabTransform& t = transform;
  // These are half the sides of the shrunk, squashed tip; ex and ey then box it after rotation. A
  // 40 x 40 tip with inverse_scale 2 and aspect 2 gives hw 10 and hh 5.
  const double hw = tip.width / 2.0 / t.inverse_scale;
  const double hh = tip.height / 2.0 / (t.inverse_scale * t.aspect);
  const double ex = std::fabs(t.cos) * hw + std::fabs(t.sin) * hh;
  const double ey = std::fabs(t.sin) * hw + std::fabs(t.cos) * hh;
  const Rect rect = clip_edges(std::floor(x - ex) - 1.0, std::floor(y - ey) - 1.0,
                               std::ceil(x + ex) + 1.0, std::ceil(y + ey) + 1.0,
                               canvas_rect(document));
  if (rect.empty()) return {};
  // Growing changes the layer's bounds and pixels, so it must happen before either is fetched.
  if (!erase && !options.preserve_transparency) expand_layer_to_include_rect(*layer, rect);

  EditOptions dab = options;
  if (!erase && variation != nullptr && options.dynamics.color_enabled) {
    dab.color = varied_color(options, *variation);
  }
  // The hook receives the copy with the varied colour already in it and has the last word on the
  // dab's colour.
  if (!erase && options.dab_color) dab.color = options.dab_color(x, y, dab);

  const BrushDynamics& d = options.dynamics;
  const bool dots = d.dots_enabled;
  const bool texture = d.texture_enabled && d.texture_depth > 0;
  const double depth = std::min(d.texture_depth, 1.0);
  PixelBuffer& pixels = layer->pixels();
  const Rect bounds = layer->bounds();
  const std::uint16_t channels = pixels.format().channels;
  render_detail::ChangedArea changed;
  for (int row = rect.y; row < rect.y + rect.height; ++row) {
    const int by = row - bounds.y;
    // When erasing or preserving transparency the layer was not grown, so parts of the rectangle
    // can lie outside its buffer.
    if (by < 0 || by >= pixels.height()) continue;
    std::uint8_t* line = pixels.row(by).data();
    for (int column = rect.x; column < rect.x + rect.width; ++column) {
      const double dx = column - x, dy = row - y;
      // Each canvas pixel is mapped back into the tip: its offset is rotated by the opposite
      // angle, then scaled. This leaves no gaps. With inverse_scale 2 and no rotation, a pixel 5
      // to the right reads 10 from the origin.
      const double u = (t.cos * dx + t.sin * dy) * t.inverse_scale * t.flip_x;
      const double v = (t.cos * dy - t.sin * dx) * t.aspect * t.inverse_scale * t.flip_y;
      double a = tip_sample(tip, tip.origin_x + u - 0.5, tip.origin_y + v - 0.5) / 255.0;
      if (!(a > 0.0)) continue;
      if (dots) a *= dot_factor(d, options.size, u, v);
      if (texture) {
        // Unlike the dots, texture is looked up by document pixel, so it stays fixed while dabs
        // move over it. A value of 0.28 at depth 0.5 multiplies coverage by 0.64.
        a *= 1.0 - (1.0 - texture_value(d, column, row)) * depth;
        if (!(a > 0.0)) continue;
      }
      const float w = selection_weight(dab, column, row);
      if (!(w > 0.0f)) continue;
      const int bx = column - bounds.x;
      if (bx < 0 || bx >= pixels.width()) continue;
      const float c = float(a) * w * coverage;
      if (!(c > 0.0f)) continue;
      // The observer runs before the filter, so it also sees pixels that the filter then rejects.
      if (dab.pixel_observer) dab.pixel_observer(column, row, c, dab);
      if (dab.pixel_filter && !dab.pixel_filter(column, row)) continue;
      std::uint8_t* pixel = line + std::size_t(bx) * channels;
      const bool wrote = dab.pixel_writer
                             ? dab.pixel_writer(column, row, pixel, channels, c, dab)
                             : write_pixel(pixel, channels, dab, erase, c);
      if (wrote) changed.add(column, row);
    }
    if (options.row_done) options.row_done();
  }
  return changed.rect();
}

Rect paint_tip_segment(Document& document, std::uint64_t layer_id, double x0, double y0,
                       double x1, double y1, const EditOptions& options, bool erase,
                       BrushTipStrokeState& state) {
  if (!brush_tip_usable(options.tip)) {
    return paint_brush_segment(document, layer_id, x0, y0, x1, y1, options, erase);
  }
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    return {};
  }
  // The floor of one pixel guarantees that the dab loop advances. Size 20 at spacing 0.25 places a
  // dab every 5 pixels.
  const double spacing =
      std::max(std::clamp(options.spacing, 0.01, 10.0) * std::max(options.size, 1), 1.0);
  const bool active = options.dynamics.active();
  const double dx = x1 - x0, dy = y1 - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  Rect changed;
  double t;
  if (!state.started) {
    state.started = true;
    // Seeding happens once per stroke; later segments continue the same random sequence.
    if (active) state.rng.seed(options.dynamics.rng_seed);
    // A start without movement has no direction to record and no length to divide by, so it places
    // one dab and leaves a full spacing to the next.
    if (length <= 0x1p-52) {
      changed = place_tip_dabs(document, layer_id, x0, y0, options, erase, active, state);
      state.distance_to_next = spacing;
      return changed;
    }
    advance_stroke_direction(state.context, dx, dy);
    changed = place_tip_dabs(document, layer_id, x0, y0, options, erase, active, state);
    t = spacing;
  } else {
    // A repeated point keeps distance_to_next as it was, so pausing adds no dabs.
    if (length <= 0x1p-52) return {};
    advance_stroke_direction(state.context, dx, dy);
    t = state.distance_to_next;
  }

  // Dabs that cannot reach the canvas paint nothing; without dynamics (or when there are
  // too many to walk) they are skipped, counting them as placed.
  double t_end = length;
  // Active dynamics normally walk even the dabs off the canvas, because each may draw random
  // numbers that later dabs depend on.
  if (!active || (length - t) / spacing > kMaxWalkedTipDabs) {
    const Rect canvas = canvas_rect(document);
    const double reach = tip_reach(options);
    const auto inside = render_detail::segment_inside(
        x0, y0, x1, y1, canvas.x - reach, canvas.y - reach,
        double(canvas.x) + canvas.width + reach, double(canvas.y) + canvas.height + reach);
    // The fractions become distances along the segment. If it misses the canvas, these values make
    // the skip cover the whole length and stop the loop from running.
    const double first = inside ? inside->first * length : length + 1.0;
    t_end = inside ? inside->second * length : -1.0;
    if (t < first && t <= length) {
      // Rounding up lands on the first dab at or past the entry point and keeps the rhythm: from t
      // = 3 with spacing 5 and first = 20, four are skipped and t becomes 23.
      const double skipped = std::ceil((std::min(first, length) - t) / spacing);
      count_skipped_dabs(state.context, skipped);
      t += skipped * spacing;
    }
  }
  int placed = 0;
  while (t <= length && t <= t_end) {
    changed = unite_rect(changed, place_tip_dabs(document, layer_id, x0 + dx * t / length,
                                                 y0 + dy * t / length, options, erase, active,
                                                 state));
    t += spacing;
    ++placed;
    // The hook is polled once every 64 positions. Stopping abandons the rest of the segment and
    // leaves a full spacing before the next dab.
    if (options.should_stop && placed % 64 == 0 && options.should_stop(changed)) {
      state.distance_to_next = spacing;
      return changed;
    }
  }
  if (t <= length) {
    // The rest lies past the canvas: step over it as if placed.
    const double remaining = std::floor((length - t) / spacing) + 1.0;
    count_skipped_dabs(state.context, remaining);
    t += remaining * spacing;
  }
  // By now t is past the end, and the excess carries over so that spacing stays even across
  // joints. With spacing 5 and length 12, dabs fall at 0, 5 and 10, t ends at 15, and the next
  // segment starts with 3.
  state.distance_to_next = t - length;
  return changed;
}

Rect paint_stationary_airbrush_dab(Document& document, std::uint64_t layer_id, double x,
                                   double y, const EditOptions& options,
                                   BrushTipStrokeState& state) {
  if (!brush_tip_usable(options.tip) || !options.dynamics.active()) {
    return paint_brush_dab(document, layer_id, x, y, options, false);
  }
  if (!state.started) {
    state.started = true;
    state.rng.seed(options.dynamics.rng_seed);
  }
  // Only the sampling uses this copy, with scatter off so the dab is not scattered away from the
  // held position. Each call places a single dab, without consulting the dab count, and leaves the
  // state's direction and distance_to_next alone.
  BrushDynamics still = options.dynamics;
  still.scatter = 0.0;
  const BrushDabVariation v = sample_dab_variation(still, state.rng, state.context, options.size);
  const Rect changed = paint_tip_dab(document, layer_id, x + v.offset_x, y + v.offset_y, options,
                                     false, varied_transform(options, v),
                                     float(v.opacity * v.flow), &v);
  count_skipped_dabs(state.context, 1.0);
  return changed;
}

}  // namespace kestro
