// References of the Gaussian family: the line kernels (the tuned tables written out again from
// their definition, the recursive filter for large radii), the premultiplied Gaussian blur, the
// straight blur of High Pass and Unsharp Mask and those two filters themselves.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "filters/reference_image.h"

namespace kestro::ref {

// A kernel (odd, centred) or, when empty, the recursive filter's gain and feedback.
struct LinePlan {
  // In the plans built here the weights sum to 1 up to rounding, so a flat line keeps its value.
  std::vector<double> taps;
  // The defaults, gain 1 and no feedback, pass a line through unchanged.
  double gain = 1, b1 = 0, b2 = 0, b3 = 0;
};

// Weights are raw, not normalised. row_weight mirrors them, so {2, 18, 60, 96} stands for 2, 18,
// 60, 96, 60, 18, 2.
struct TunedRow {
  double key;
  std::vector<double> left_half;  // from the left end to the centre
};

// Keys are radii and must ascend, since bracket stops at the first key not below its argument. The
// row for 8 has to stay last because high_pass_rows copies it through back().
inline const std::vector<TunedRow>& gaussian_rows() {
  static const std::vector<TunedRow> rows = {
      {0.1, {255}},
      {0.2, {9, 237}},
      {0.25, {24, 207}},
      {0.3, {36, 183}},
      {0.35, {44, 167}},
      {0.4, {49, 157}},
      {0.45, {52, 151}},
      {0.49, {54, 147}},
      {0.5, {55, 145}},
      {0.51, {1, 55, 143}},
      {0.6, {3, 58, 133}},
      {0.7, {7, 60, 122}},
      {0.8, {11, 60, 114}},
      {0.9, {1, 14, 60, 106}},
      {1.0, {2, 18, 60, 96}},
      {1.1, {3, 21, 59, 90}},
      {1.5, {2, 10, 28, 52, 72}},
      {2.0, {2, 7, 17, 30, 43, 58}},
      {2.5, {1, 5, 11, 20, 31, 39, 42}},
      {3.0, {1, 2, 5, 9, 14, 21, 27, 32, 34}},
      {4.0, {1, 2, 4, 6, 9, 12, 16, 19, 22, 24, 24}},
      {4.5, {0.08, 0.16, 0.4, 1, 2, 3, 5, 7, 9, 12, 16, 19, 21, 22, 22.3}},
      {8.0, {1, 1, 1, 2, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 11, 12, 12, 13, 13}},
  };
  return rows;
}

// Sharing the row for 8 makes this family agree with the Gaussian one at that radius. The raw
// totals differ (257, 250 and 247 for the first three rows), so high_pass_plan normalises each row
// before blending.
inline const std::vector<TunedRow>& high_pass_rows() {
  static const std::vector<TunedRow> rows = {
      {8, gaussian_rows().back().left_half},
      {10, {1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 10, 10}},
      {11, {1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 9}},
      {12, {1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8}},
  };
  return rows;
}

// The weight of a tuned row at offset k from its centre (0 beyond its ends).
inline double row_weight(const TunedRow& row, int k) {
  const int half = static_cast<int>(row.left_half.size()) - 1;
  if (std::abs(k) > half) return 0;
  return row.left_half[std::size_t(half - std::abs(k))];
}

// The rows either side of `key` and the blend between them.
inline std::pair<std::size_t, double> bracket(const std::vector<TunedRow>& rows, double key, std::size_t& upper) {
  std::size_t found = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].key >= key) {
      found = i;
      break;
    }
  }
  // A key past the last row uses that row for both ends; a key at or below the first uses the
  // first.
  upper = found == rows.size() ? rows.size() - 1 : found;
  const std::size_t lower = found == 0 ? 0 : (found == rows.size() ? rows.size() - 1 : found - 1);
  const double span = rows[upper].key - rows[lower].key;
  // An exact hit beyond the first row puts the whole weight on the upper row: 2.0 falls between
  // 1.5 and 2.0 with a blend of 1, while 1.75 gives 0.5. When both ends are the same row the span
  // is 0, and the test avoids 0 / 0.
  return {lower, span <= 0 ? 0.0 : (key - rows[lower].key) / span};
}

// Derives the coefficients of a third-order recursive Gaussian from sigma. taps stays empty, which
// is what sends filter_line down its recursive branch.
inline LinePlan recursive_plan(double sigma) {
  const double q = 0.98711 * sigma - 0.9633;
  const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
  const double b1 = 2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q;
  const double b2 = -(1.4281 * q * q + 1.26661 * q * q * q);
  const double b3 = 0.422205 * q * q * q;
  LinePlan plan;
  plan.b1 = b1 / b0;
  plan.b2 = b2 / b0;
  plan.b3 = b3 / b0;
  // Gain and feedback add up to 1, so a constant line comes out of each pass at its own value.
  plan.gain = 1 - b1 / b0 - b2 / b0 - b3 / b0;
  return plan;
}

// Blends the two raw rows and normalises once at the end, unlike high_pass_plan. A radius of
// exactly 8 still uses the table.
inline LinePlan gaussian_plan(double radius) {
  if (radius > 8) return recursive_plan(radius);
  // The kernel reaches three radii each way whatever the rows hold: offsets past a row's end add
  // zeros, and weights beyond h are cut. Radius 5 gives h = 15, which drops the outer four weights
  // on each side of the row for 8.
  const int h = static_cast<int>(std::ceil(3 * radius));
  std::size_t upper = 0;
  const auto [lower, t] = bracket(gaussian_rows(), radius, upper);
  LinePlan plan;
  double sum = 0;
  for (int k = -h; k <= h; ++k) {
    const double w = row_weight(gaussian_rows()[lower], k) * (1 - t) + row_weight(gaussian_rows()[upper], k) * t;
    plan.taps.push_back(w);
    sum += w;
  }
  // The sum was taken after the cut, so the remaining weights still add up to 1.
  for (double& w : plan.taps) w /= sum;
  return plan;
}

// Radii from 8 to 12, both included, use the high pass rows; below and above, the plain Gaussian
// plan applies, recursive past 12.
inline LinePlan high_pass_plan(double radius) {
  if (radius < 8 || radius > 12) return gaussian_plan(radius);
  std::size_t upper = 0;
  const auto [lower, t] = bracket(high_pass_rows(), radius, upper);
  const auto normalised = [](const TunedRow& row, int k) {
    double sum = 0;
    for (int i = -static_cast<int>(row.left_half.size()) + 1; i < static_cast<int>(row.left_half.size()); ++i) sum += row_weight(row, i);
    return row_weight(row, k) / sum;
  };
  // The longer row sets the width and the shorter one counts as 0 beyond its ends. Radius 9 blends
  // the rows for 8 and 10 equally over 47 taps.
  const int half = static_cast<int>(std::max(high_pass_rows()[lower].left_half.size(), high_pass_rows()[upper].left_half.size())) - 1;
  LinePlan plan;
  for (int k = -half; k <= half; ++k) {
    plan.taps.push_back(normalised(high_pass_rows()[lower], k) * (1 - t) + normalised(high_pass_rows()[upper], k) * t);
  }
  return plan;
}

// Only a radius of exactly 2.5, which a double holds without error, selects the fixed kernel.
inline LinePlan unsharp_plan(double radius) {
  if (radius != 2.5) return gaussian_plan(radius);
  const double weights[13] = {1, 2, 6, 10, 15, 19, 22, 19, 15, 10, 6, 2, 1};
  LinePlan plan;
  plan.taps.assign(17, 0.0);
  // The weights total 128. The shift by 2 puts the peak, i = 6, at tap 8, the centre of the 17,
  // leaving two zeros at each end.
  for (int i = 0; i < 13; ++i) plan.taps[std::size_t(i + 2)] = weights[i] / 128;
  return plan;
}

// One line through a plan, its ends repeated (the kernel) or held (the recursive filter).
inline std::vector<double> filter_line(const std::vector<double>& line, const LinePlan& plan) {
  const int n = static_cast<int>(line.size());
  std::vector<double> out(line.size());
  if (!plan.taps.empty()) {
    const int h = static_cast<int>(plan.taps.size() / 2);
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int k = 0; k <= 2 * h; ++k) s += line[std::size_t(std::clamp(i - h + k, 0, n - 1))] * plan.taps[std::size_t(k)];
      out[std::size_t(i)] = s;
    }
    return out;
  }
  std::vector<double> w(line.size());
  for (int i = 0; i < n; ++i) {
    // Treating earlier outputs as line[0] starts the filter in its settled state, so the line's
    // start does not darken.
    const auto before = [&](int j) { return j < 0 ? line[0] : w[std::size_t(j)]; };
    w[std::size_t(i)] = plan.gain * line[std::size_t(i)] + plan.b1 * before(i - 1) + plan.b2 * before(i - 2) + plan.b3 * before(i - 3);
  }
  // The second pass runs backwards over the first one's result, cancelling its one-sided lag. It
  // must descend, because after() reads entries of out to the right of i.
  for (int i = n - 1; i >= 0; --i) {
    const auto after = [&](int j) { return j >= n ? w[std::size_t(n - 1)] : out[std::size_t(j)]; };
    out[std::size_t(i)] = plan.gain * w[std::size_t(i)] + plan.b1 * after(i + 1) + plan.b2 * after(i + 2) + plan.b3 * after(i + 3);
  }
  return out;
}

// Rounds half up and clamps to 0..255. The negated test also sends NaN to 0.
inline double byte_of(double v) { return !(v > 0) ? 0 : v >= 255 ? 255 : std::floor(v + 0.5); }

// A plane filtered along its rows, rounded to whole numbers, then along its columns (unrounded).
inline std::vector<double> filter_plane(const std::vector<double>& plane, int w, int h, const LinePlan& plan) {
  std::vector<double> rows(plane.size()), out(plane.size());
  for (int y = 0; y < h; ++y) {
    std::vector<double> line(plane.begin() + std::ptrdiff_t(y) * w, plane.begin() + std::ptrdiff_t(y + 1) * w);
    const std::vector<double> f = filter_line(line, plan);
    // This rounding between the passes makes their order matter: columns first would give
    // different bytes.
    for (int x = 0; x < w; ++x) rows[std::size_t(y) * w + x] = byte_of(f[std::size_t(x)]);
  }
  for (int x = 0; x < w; ++x) {
    std::vector<double> line(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) line[std::size_t(y)] = rows[std::size_t(y) * w + x];
    const std::vector<double> f = filter_line(line, plan);
    for (int y = 0; y < h; ++y) out[std::size_t(y) * w + x] = f[std::size_t(y)];
  }
  return out;
}

// The premultiplied Gaussian blur of an RGBA image.
inline Image gaussian_blurred(const Image& in, double radius) {
  const LinePlan plan = gaussian_plan(radius);
  Image out(in.w, in.h, 4);
  std::vector<double> plane(std::size_t(in.w) * in.h);
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) plane[std::size_t(y) * in.w + x] = in.at(x, y, 3);
  }
  // Alpha goes first because the colours are divided by its blurred, rounded value below.
  const std::vector<double> alpha = filter_plane(plane, in.w, in.h, plan);
  for (std::size_t i = 0; i < alpha.size(); ++i) out.v[i * 4 + 3] = byte_of(alpha[i]);
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < in.h; ++y) {
      for (int x = 0; x < in.w; ++x) plane[std::size_t(y) * in.w + x] = in.at(x, y, 3) * in.at(x, y, k) / 255;
    }
    const std::vector<double> colour = filter_plane(plane, in.w, in.h, plan);
    for (std::size_t i = 0; i < colour.size(); ++i) {
      const double a = out.v[i * 4 + 3];
      const double v = colour[i];
      // The blurred premultiplied colour is rounded before it is scaled by 255, and 65025 is 255 *
      // 255. For v = 100.4 and a = 128, p is 25500 and the stored colour 199.
      const double p = !(v > 0) ? 0 : v >= 255 ? 65025 : std::floor(v + 0.5) * 255;
      out.v[i * 4 + std::size_t(k)] = a == 0 ? 0 : byte_of(p / a);
    }
  }
  return out;
}

// The colour channels blurred as stored; alpha kept.
inline Image straight_blurred(const Image& in, const LinePlan& plan) {
  // Starting from a copy is what keeps alpha, as the loop writes channels 0 to 2 only.
  Image out = in;
  std::vector<double> plane(std::size_t(in.w) * in.h);
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < in.h; ++y) {
      for (int x = 0; x < in.w; ++x) plane[std::size_t(y) * in.w + x] = in.at(x, y, k);
    }
    const std::vector<double> blurred = filter_plane(plane, in.w, in.h, plan);
    for (std::size_t i = 0; i < blurred.size(); ++i) out.v[i * std::size_t(in.c) + std::size_t(k)] = byte_of(blurred[i]);
  }
  return out;
}

inline Image high_passed(const Image& in, double radius) {
  const Image blurred = straight_blurred(in, high_pass_plan(radius));
  Image out = in;
  for (std::size_t i = 0; i < in.v.size(); ++i) {
    // No difference maps to 128. A value of 200 over a blur of 150 gives 178; 10 over 200 gives
    // -62, clamped to 0.
    if (i % std::size_t(in.c) < 3) out.v[i] = clamp255(static_cast<long>(in.v[i] - blurred.v[i] + 128));
  }
  return out;
}

inline Image unsharp_masked(const Image& in, double amount, double radius, int threshold) {
  const Image blurred = straight_blurred(in, unsharp_plan(radius));
  Image out = in;
  for (std::size_t i = 0; i < in.v.size(); ++i) {
    if (i % std::size_t(in.c) >= 3) continue;
    // The difference is scaled by the amount, in percent, before the threshold is applied, and
    // truncation treats both signs alike.
    const int d = static_cast<int>(std::trunc((in.v[i] - blurred.v[i]) * amount / 100));
    // The threshold is also subtracted from what passes it, so the change grows from 0 without a
    // jump. With 130 over 120, amount 150 and threshold 4, d is 15, the change 11 and the result
    // 141.
    const int change = std::abs(d) <= threshold ? 0 : d > 0 ? d - threshold : d + threshold;
    out.v[i] = clamp255(static_cast<long>(in.v[i]) + change);
  }
  return out;
}

}  // namespace kestro::ref
