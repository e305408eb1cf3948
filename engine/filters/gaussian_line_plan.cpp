// The Gaussian line plans (calibrated kernels and the recursive filter) and line filtering.
#include "filters/gaussian_line_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>

namespace kestro {
namespace {

// A calibration row: the radius it is tuned for and its weights from the left end to the
// centre (the right half mirrors them); the weights are not normalised.
struct Calibration {
  double sigma;
  std::vector<double> weights;
};

// The weight of a row at offset k from its centre, 0 beyond its ends.
double half_row_weight(std::span<const double> left_to_centre, int k) {
  const int half = static_cast<int>(left_to_centre.size()) - 1;
  const int distance = k < 0 ? -k : k;
  return distance > half ? 0.0 : left_to_centre[static_cast<std::size_t>(half - distance)];
}

const std::vector<Calibration>& gaussian_calibrations() {
  static const std::vector<Calibration> kCalibrations = {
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
  return kCalibrations;
}

constexpr std::array<double, 20> kRadius8Weights = {1, 1, 1, 2, 2, 3, 4, 4, 5, 6,
                                                    7, 8, 9, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<double, 24> kRadius10Weights = {1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 5,
                                                     6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 10, 10};
constexpr std::array<double, 26> kRadius11Weights = {1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5,
                                                     5, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 9};
constexpr std::array<double, 29> kRadius12Weights = {1, 1, 1, 1, 1, 1, 2, 2, 2, 3,
                                                     3, 3, 4, 4, 4, 5, 5, 5, 6, 6,
                                                     7, 7, 7, 7, 8, 8, 8, 8, 8};

struct HighPassCalibration {
  double radius;
  std::span<const double> weights;
};

constexpr std::array<HighPassCalibration, 4> kHighPassCalibrations = {{
    {8, kRadius8Weights},
    {10, kRadius10Weights},
    {11, kRadius11Weights},
    {12, kRadius12Weights},
}};

constexpr std::array<double, 13> kUnsharpMaskWeights = {1, 2, 6, 10, 15, 19, 22, 19, 15, 10, 6, 2, 1};

double row_key(const Calibration& row) { return row.sigma; }
double row_key(const HighPassCalibration& row) { return row.radius; }

// The rows around a radius: the upper one is the first whose key is at least the radius (the
// last row when none is), the lower one the row before it (the upper one itself when it is
// the first); t weighs the upper row.
template <typename Rows>
void bracket(const Rows& rows, double radius, std::size_t& lower, std::size_t& upper, double& t) {
  const auto found = std::lower_bound(rows.begin(), rows.end(), radius,
                                      [](const auto& row, double r) { return row_key(row) < r; });
  const std::size_t index = static_cast<std::size_t>(found - rows.begin());
  upper = std::min(index, rows.size() - 1);
  lower = index == 0 ? upper : index - 1;
  const double span = row_key(rows[upper]) - row_key(rows[lower]);
  t = span <= 0.0 ? 0.0 : (radius - row_key(rows[lower])) / span;
}

GaussianLinePlan recursive_plan(double radius) {
  const double q = 0.98711 * radius - 0.9633;
  const double q2 = q * q;
  const double q3 = q2 * q;
  const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
  const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
  const double b2 = -(1.4281 * q2 + 1.26661 * q3);
  const double b3 = 0.422205 * q3;
  GaussianLinePlan plan;
  plan.use_kernel = false;
  plan.feedback_1 = b1 / b0;
  plan.feedback_2 = b2 / b0;
  plan.feedback_3 = b3 / b0;
  plan.gain = 1.0 - b1 / b0 - b2 / b0 - b3 / b0;
  if (!std::isfinite(plan.feedback_1) || !std::isfinite(plan.feedback_2) ||
      !std::isfinite(plan.feedback_3) || !std::isfinite(plan.gain) || plan.gain <= 0.0) {
    throw std::invalid_argument("Invalid Gaussian Smart Filter radius");
  }
  return plan;
}

}  // namespace

GaussianLinePlan make_gaussian_line_plan(double radius, int half_width) {
  if (!(radius <= 8.0)) return recursive_plan(radius);
  const std::vector<Calibration>& rows = gaussian_calibrations();
  std::size_t lower = 0;
  std::size_t upper = 0;
  double t = 0.0;
  bracket(rows, radius, lower, upper, t);
  GaussianLinePlan plan;
  const int h = std::max(half_width, 0);
  plan.kernel.assign(static_cast<std::size_t>(2 * h + 1), 0.0);
  for (int k = -h; k <= h; ++k) {
    plan.kernel[static_cast<std::size_t>(k + h)] =
        half_row_weight(rows[lower].weights, k) * (1.0 - t) +
        half_row_weight(rows[upper].weights, k) * t;
  }
  double sum = 0.0;
  for (double tap : plan.kernel) sum += tap;
  if (!(sum > 0.0) || !std::isfinite(sum)) {
    throw std::invalid_argument("Invalid Gaussian Smart Filter radius");
  }
  for (double& tap : plan.kernel) tap /= sum;
  return plan;
}

GaussianLinePlan make_high_pass_line_plan(double radius, int half_width) {
  if (!(radius >= 8.0 && radius <= 12.0)) return make_gaussian_line_plan(radius, half_width);
  std::size_t lower = 0;
  std::size_t upper = 0;
  double t = 0.0;
  bracket(kHighPassCalibrations, radius, lower, upper, t);
  const auto half_of = [](const HighPassCalibration& row) {
    return static_cast<int>(row.weights.size()) - 1;
  };
  const auto sum_of = [](const HighPassCalibration& row) {
    double sum = 0.0;
    for (int k = -(static_cast<int>(row.weights.size()) - 1); k < static_cast<int>(row.weights.size()); ++k) {
      sum += half_row_weight(row.weights, k);
    }
    return sum;
  };
  const HighPassCalibration& lo = kHighPassCalibrations[lower];
  const HighPassCalibration& hi = kHighPassCalibrations[upper];
  const double lo_sum = sum_of(lo);
  const double hi_sum = sum_of(hi);
  const int h = std::max(half_of(lo), half_of(hi));
  GaussianLinePlan plan;
  plan.kernel.assign(static_cast<std::size_t>(2 * h + 1), 0.0);
  for (int k = -h; k <= h; ++k) {
    plan.kernel[static_cast<std::size_t>(k + h)] = half_row_weight(lo.weights, k) / lo_sum * (1.0 - t) +
                                                   half_row_weight(hi.weights, k) / hi_sum * t;
  }
  return plan;
}

GaussianLinePlan make_unsharp_mask_line_plan(double radius, int half_width) {
  if (radius != 2.5) return make_gaussian_line_plan(radius, half_width);
  GaussianLinePlan plan;
  const int h = std::max(half_width, 6);
  plan.kernel.assign(static_cast<std::size_t>(2 * h + 1), 0.0);
  for (int k = -6; k <= 6; ++k) {
    plan.kernel[static_cast<std::size_t>(h + k)] = kUnsharpMaskWeights[static_cast<std::size_t>(k + 6)] / 128.0;
  }
  return plan;
}

int gaussian_line_plan_reach(const GaussianLinePlan& plan) {
  if (plan.use_kernel) return plan.kernel.empty() ? 0 : static_cast<int>((plan.kernel.size() - 1) / 2);
  // The state (the last three values) after n samples is F^n times the state before them,
  // F the companion matrix of the feedback. Its powers first grow, then decay; once the
  // norm of F^n times the largest norm seen is small enough, no later power is larger.
  using Matrix = std::array<std::array<double, 3>, 3>;
  const Matrix feedback = {{{plan.feedback_1, plan.feedback_2, plan.feedback_3}, {1, 0, 0}, {0, 1, 0}}};
  Matrix power = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  constexpr double kLeft = 0x1p-40 / 256.0;
  constexpr int kLongest = 1 << 20;
  double peak = 1.0;
  for (int n = 1; n < kLongest; ++n) {
    Matrix next{};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) {
        for (std::size_t k = 0; k < 3; ++k) next[i][j] += feedback[i][k] * power[k][j];
      }
    }
    power = next;
    double norm = 0.0;
    for (const auto& row : power) norm = std::max(norm, std::fabs(row[0]) + std::fabs(row[1]) + std::fabs(row[2]));
    peak = std::max(peak, norm);
    if (!std::isfinite(norm)) break;
    if (norm * peak < kLeft) return n;
  }
  return kLongest;
}

// Line filtering
// ==============

namespace {

// One pass of the recursive filter over n samples of kLanes lanes, read from `in` and written
// to `out`, forward (kDirection 1) or backward (-1) from the sample they point at; every value
// before the pass's first sample is that sample.
template <std::size_t kLanes, int kDirection>
void recursive_pass(const double* in, double* out, std::size_t n, const GaussianLinePlan& plan) {
  constexpr std::ptrdiff_t kStep = kDirection * static_cast<std::ptrdiff_t>(kLanes);
  const double gain = plan.gain;
  const double b1 = plan.feedback_1;
  const double b2 = plan.feedback_2;
  const double b3 = plan.feedback_3;
  double w1[kLanes], w2[kLanes], w3[kLanes];
  for (std::size_t j = 0; j < kLanes; ++j) w1[j] = w2[j] = w3[j] = in[j];
  for (std::size_t i = 0; i < n; ++i) {
    const double* from = in + static_cast<std::ptrdiff_t>(i) * kStep;
    double* to = out + static_cast<std::ptrdiff_t>(i) * kStep;
    for (std::size_t j = 0; j < kLanes; ++j) {
      const double w = gain * from[j] + b1 * w1[j] + b2 * w2[j] + b3 * w3[j];
      to[j] = w;
      w3[j] = w2[j];
      w2[j] = w1[j];
      w1[j] = w;
    }
  }
}

template <std::size_t kLanes>
void filter_lanes(double* line, double* scratch, std::size_t n, const GaussianLinePlan& plan) {
  if (n == 0) return;
  if (plan.use_kernel) {
    const std::ptrdiff_t h = static_cast<std::ptrdiff_t>(plan.kernel.size() - 1) / 2;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(n) - 1;
    const double* taps = plan.kernel.data();
    const std::ptrdiff_t taps_count = static_cast<std::ptrdiff_t>(plan.kernel.size());
    for (std::ptrdiff_t i = 0; i <= last; ++i) {
      double sums[kLanes] = {};
      if (i - h >= 0 && i + h <= last) {
        const double* window = line + (i - h) * static_cast<std::ptrdiff_t>(kLanes);
        for (std::ptrdiff_t k = 0; k < taps_count; ++k) {
          const double* in = window + k * static_cast<std::ptrdiff_t>(kLanes);
          for (std::size_t j = 0; j < kLanes; ++j) sums[j] += in[j] * taps[k];
        }
      } else {
        for (std::ptrdiff_t k = 0; k < taps_count; ++k) {
          const std::ptrdiff_t at = std::clamp<std::ptrdiff_t>(i - h + k, 0, last);
          const double* in = line + at * static_cast<std::ptrdiff_t>(kLanes);
          for (std::size_t j = 0; j < kLanes; ++j) sums[j] += in[j] * taps[k];
        }
      }
      double* out = scratch + i * static_cast<std::ptrdiff_t>(kLanes);
      for (std::size_t j = 0; j < kLanes; ++j) out[j] = sums[j];
    }
    std::copy(scratch, scratch + n * kLanes, line);
    return;
  }
  // Forward: every w before the start is the first sample. Backward: every y beyond the end
  // is the last forward value.
  recursive_pass<kLanes, 1>(line, scratch, n, plan);
  const std::size_t last = (n - 1) * kLanes;
  recursive_pass<kLanes, -1>(scratch + last, line + last, n, plan);
}

}  // namespace

void filter_gaussian_line(std::vector<double>& line, std::vector<double>& scratch,
                          const GaussianLinePlan& plan) {
  scratch.resize(line.size());
  filter_lanes<1>(line.data(), scratch.data(), line.size(), plan);
}

template <std::size_t kLanes>
void filter_gaussian_lanes(double* data, double* scratch, std::size_t n, const GaussianLinePlan& plan) {
  filter_lanes<kLanes>(data, scratch, n, plan);
}
template void filter_gaussian_lanes<8>(double*, double*, std::size_t, const GaussianLinePlan&);
template void filter_gaussian_lanes<64>(double*, double*, std::size_t, const GaussianLinePlan&);

}  // namespace kestro
