// Sampling of repeated pattern tiles: nearest, box-filtered and bilinear reads with
// wrapping tile coordinates.
#include "vector/pattern_tile_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "color/clamp.h"

namespace kestro {

namespace {

constexpr double kPi = 3.141592653589793;

// Read access to the tile's pixels with wrapping indices.
class TileView {
 public:
  explicit TileView(const PixelBuffer& tile)
      : data_(tile.data().data()),
        width_(tile.width()),
        height_(tile.height()),
        channels_(tile.format().channels),
        stride_(static_cast<std::size_t>(tile.stride_bytes())) {}

  int width() const { return width_; }
  int height() const { return height_; }

  // Index i reduced to 0..n-1 (a non-negative remainder).
  static int wrap(std::int64_t i, int n) {
    const auto r = static_cast<int>(i % n);
    return r < 0 ? r + n : r;
  }

  const std::uint8_t* at(std::int64_t column, std::int64_t row) const {
    const auto x = static_cast<std::size_t>(wrap(column, width_));
    const auto y = static_cast<std::size_t>(wrap(row, height_));
    return data_ + y * stride_ + x * channels_;
  }

  // The pixel at a column and row already within the tile.
  const std::uint8_t* at_within(std::int64_t column, std::int64_t row) const {
    return data_ + static_cast<std::size_t>(row) * stride_ + static_cast<std::size_t>(column) * channels_;
  }

  float alpha(const std::uint8_t* pixel) const {
    return channels_ >= 4 ? static_cast<float>(pixel[3]) / 255.0f : 1.0f;
  }

 private:
  const std::uint8_t* data_;
  int width_;
  int height_;
  std::size_t channels_;
  std::size_t stride_;
};

// std::fmod(t, n) for a finite t and a whole n of 1 or more: the exact remainder, with the sign
// of t. Below 2^52 it is worked out without the library call: t less a whole multiple of n is a
// whole number of t's steps (at most half a pixel there) of less than n + 1, which a double holds
// exactly, and a quotient rounded one too far is put right.
double exact_remainder(double t, double n) {
  if (!(std::fabs(t) < 0x1p52) || !(n <= 0x1p31)) {
    return std::fmod(t, n);
  }
  double r = t - std::trunc(t / n) * n;
  if (t >= 0.0) {
    if (r < 0.0) {
      r += n;
    } else if (r >= n) {
      r -= n;
    }
  } else if (r > 0.0) {
    r -= n;
  } else if (r <= -n) {
    r += n;
  }
  return r;
}

// A tile-space coordinate moved by whole tile periods into [0, n): the fractional part is
// kept exactly, and the integer part then fits every index type. Not finite: nothing.
bool reduce_to_period(double& t, int n) {
  if (!std::isfinite(t)) {
    return false;
  }
  t = exact_remainder(t, static_cast<double>(n));
  if (t < 0.0) {
    t += static_cast<double>(n);
  }
  return true;
}

PatternSample sample_nearest(const TileView& view, double u, double v) {
  if (!reduce_to_period(u, view.width()) || !reduce_to_period(v, view.height())) {
    return {};
  }
  const std::uint8_t* p =
      view.at(static_cast<std::int64_t>(std::floor(u)), static_cast<std::int64_t>(std::floor(v)));
  return {{p[0], p[1], p[2]}, view.alpha(p)};
}

// Area average over the pixel's footprint in tile space; colours are averaged by area
// alone, not weighted by their alpha.
PatternSample sample_box(const TileView& view, double x0, double x1, double y0, double y1) {
  const double span_x = x1 - x0;
  const double span_y = y1 - y0;
  if (!reduce_to_period(x0, view.width()) || !reduce_to_period(y0, view.height()) ||
      !std::isfinite(span_x) || !std::isfinite(span_y)) {
    return {};
  }
  x1 = x0 + span_x;
  y1 = y0 + span_y;
  const auto first_column = static_cast<std::int64_t>(std::floor(x0));
  const auto end_column = static_cast<std::int64_t>(std::ceil(x1));
  const auto first_row = static_cast<std::int64_t>(std::floor(y0));
  const auto end_row = static_cast<std::int64_t>(std::ceil(y1));
  if (end_column <= first_column || end_row <= first_row) {
    return {};
  }
  double total = 0.0;
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 0.0;
  for (std::int64_t j = first_row; j < end_row; ++j) {
    const auto row = static_cast<double>(j);
    const double wy = std::min(row + 1.0, y1) - std::max(row, y0);
    if (!(wy > 0.0)) {
      continue;
    }
    for (std::int64_t i = first_column; i < end_column; ++i) {
      const auto column = static_cast<double>(i);
      const double wx = std::min(column + 1.0, x1) - std::max(column, x0);
      if (!(wx > 0.0)) {
        continue;
      }
      const double weight = wx * wy;
      const std::uint8_t* p = view.at(i, j);
      total += weight;
      red += weight * p[0];
      green += weight * p[1];
      blue += weight * p[2];
      alpha += weight * static_cast<double>(view.alpha(p));
    }
  }
  if (!(total > 0.0)) {
    return {};
  }
  const auto channel = [total](double sum) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(sum / total), 0, 255));
  };
  return {{channel(red), channel(green), channel(blue)},
          clamp_unit(static_cast<float>(alpha / total))};
}

PatternSample sample_bilinear(const TileView& view, double tx, double ty) {
  if (!reduce_to_period(tx, view.width()) || !reduce_to_period(ty, view.height())) {
    return {};
  }
  const double floor_x = std::floor(tx);
  const double floor_y = std::floor(ty);
  const auto x0 = static_cast<std::int64_t>(floor_x);
  const auto y0 = static_cast<std::int64_t>(floor_y);
  const auto fx = static_cast<float>(tx - floor_x);
  const auto fy = static_cast<float>(ty - floor_y);
  const std::uint8_t* p00 = view.at(x0, y0);
  const std::uint8_t* p10 = view.at(x0 + 1, y0);
  const std::uint8_t* p01 = view.at(x0, y0 + 1);
  const std::uint8_t* p11 = view.at(x0 + 1, y0 + 1);
  const auto mix = [fx, fy](float c00, float c10, float c01, float c11) {
    const float top = c00 + (c10 - c00) * fx;
    const float bottom = c01 + (c11 - c01) * fx;
    return top + (bottom - top) * fy;
  };
  const auto channel = [&](std::size_t c) {
    return clamp_byte(mix(p00[c], p10[c], p01[c], p11[c]));
  };
  const float alpha = mix(view.alpha(p00), view.alpha(p10), view.alpha(p01), view.alpha(p11));
  return {{channel(0), channel(1), channel(2)}, clamp_unit(alpha)};
}

bool readable(const PixelBuffer* tile) {
  return tile != nullptr && !tile->empty() && tile->format().depth == BitDepth::u8 &&
         tile->format().channels >= 3 && tile->width() > 0 && tile->height() > 0;
}

// The pattern at document pixel (x, y), the tile read through `view`.
PatternSample sample_with(const PatternTileSampler& sampler, const TileView& view, int x, int y) {
  const auto px = static_cast<double>(x);
  const auto py = static_cast<double>(y);
  const double dx = px - sampler.origin_x;
  const double dy = py - sampler.origin_y;
  if (sampler.box) {
    return sample_box(view, dx * sampler.inverse_scale, (px + 1.0 - sampler.origin_x) * sampler.inverse_scale,
                      dy * sampler.inverse_scale, (py + 1.0 - sampler.origin_y) * sampler.inverse_scale);
  }
  if (sampler.nearest) {
    return sample_nearest(view, px + 0.5 - sampler.origin_x, py + 0.5 - sampler.origin_y);
  }
  double u = dx;
  double v = dy;
  if (sampler.rotated) {
    u = dx * sampler.cos_angle - dy * sampler.sin_angle;
    v = dx * sampler.sin_angle + dy * sampler.cos_angle;
  }
  return sample_bilinear(view, u * sampler.inverse_scale, v * sampler.inverse_scale);
}

// Whether `difference`, a - b rounded, is a - b exactly: the rounding error of the subtraction,
// worked out exactly (two-sum), is zero.
bool exact_difference(double a, double b, double difference) {
  const double b_part = difference - a;
  const double a_part = difference - b_part;
  return (a - a_part) + (-b - b_part) == 0.0;
}

// sample_with for the nearest pixel along a row: the tile row is found once, and the column of
// a position u (below 2^52 either way) is floor(u) modulo the tile's width. That is what reducing
// u to the period and flooring it gives, exactly, unless a negative u's remainder, put back into
// the period by adding the width, rounds up to the next whole number; that takes a fraction
// within the width's half step of 1 (at most 2^-22), so such positions go the whole way.
void sample_nearest_row(const PatternTileSampler& sampler, const TileView& view, int x, int y, int count,
                        PatternSample* out) {
  double v = static_cast<double>(y) + 0.5 - sampler.origin_y;
  if (!reduce_to_period(v, view.height())) {
    std::fill(out, out + count, PatternSample{});
    return;
  }
  const std::int64_t row = TileView::wrap(static_cast<std::int64_t>(std::floor(v)), view.height());
  const std::int64_t width = view.width();
  // Below 2^30 a position is its exact value (a whole number of pixels past the first one's) to
  // within 2^-23. So when the first one's fraction stays 2^-19 away from a whole number either
  // way, or it is a whole number exactly (then so is every position), no position rounds over a
  // whole number: each pixel takes the column after the one before it, wrapping at the tile's
  // width, and the row repeats its first `width` pixels.
  int worked = count;
  if (count > width) {
    const double start = static_cast<double>(x) + 0.5;
    const double first = start - sampler.origin_x;
    const double last = first + static_cast<double>(count - 1);
    const double fraction = first - std::floor(first);
    const bool clear = fraction >= 0x1p-19 && 1.0 - fraction >= 0x1p-19;
    if (std::fabs(first) < 0x1p30 && std::fabs(last) < 0x1p30 &&
        (clear || (fraction == 0.0 && exact_difference(start, sampler.origin_x, first)))) {
      worked = static_cast<int>(width);
    }
  }
  bool known = false;
  std::int64_t last_whole = 0;
  std::int64_t column = 0;
  for (int i = 0; i < worked; ++i) {
    const double u = static_cast<double>(x + i) + 0.5 - sampler.origin_x;
    bool plain = u > -0x1p52 && u < 0x1p52;
    std::int64_t whole = 0;
    if (plain) {
      whole = static_cast<std::int64_t>(u);
      if (static_cast<double>(whole) > u) --whole;
      plain = u >= 0.0 || 1.0 - (u - static_cast<double>(whole)) >= 0x1p-20;
    }
    if (!plain) {
      out[i] = sample_with(sampler, view, x + i, y);
      known = false;
      continue;
    }
    if (known && whole == last_whole + 1) {
      column = column + 1 == width ? 0 : column + 1;
    } else if (!known || whole != last_whole) {
      column = TileView::wrap(whole, view.width());
    }
    known = true;
    last_whole = whole;
    const std::uint8_t* p = view.at_within(column, row);
    out[i] = {{p[0], p[1], p[2]}, view.alpha(p)};
  }
  // The repeats, the part already made copied after itself until the row is full.
  for (int done = worked; done < count;) {
    const int n = std::min(done, count - done);
    std::copy_n(out, n, out + done);
    done += n;
  }
}

}  // namespace

PatternSample PatternTileSampler::sample(int x, int y) const {
  if (!readable(tile)) {
    return {};
  }
  return sample_with(*this, TileView(*tile), x, y);
}

void PatternTileSampler::sample_row(int x, int y, int count, PatternSample* out) const {
  if (count <= 0) {
    return;
  }
  if (!readable(tile)) {
    std::fill(out, out + count, PatternSample{});
    return;
  }
  const TileView view(*tile);
  if (nearest) {
    sample_nearest_row(*this, view, x, y, count, out);
    return;
  }
  for (int i = 0; i < count; ++i) {
    out[i] = sample_with(*this, view, x + i, y);
  }
}

PatternTileSampler make_pattern_tile_sampler(const PixelBuffer& tile, double scale,
                                             double angle_degrees, double origin_x,
                                             double origin_y) {
  PatternTileSampler sampler;
  sampler.tile = &tile;
  // Settings from files may be anything: a phase that is not finite counts as 0 and a
  // scale that is not finite as 1, so every position stays a finite tile coordinate.
  sampler.origin_x = std::isfinite(origin_x) ? origin_x : 0.0;
  sampler.origin_y = std::isfinite(origin_y) ? origin_y : 0.0;
  const double s = std::isfinite(scale) ? std::max(scale, 0.01) : 1.0;
  sampler.inverse_scale = 1.0 / s;
  const double r = std::isfinite(angle_degrees) ? angle_degrees * kPi / 180.0 : 0.0;
  sampler.cos_angle = std::cos(r);
  sampler.sin_angle = std::sin(r);
  sampler.rotated = std::fabs(r) > 1e-9;
  sampler.nearest = !sampler.rotated && std::fabs(s - 1.0) < 1e-6;
  sampler.box = !sampler.rotated && !sampler.nearest && s < 1.0;
  return sampler;
}

}  // namespace kestro
