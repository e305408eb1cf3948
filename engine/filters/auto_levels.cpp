// The clip scan, the gamma search and the level tables of the automatic tone filters.
#include "filters/auto_levels.h"

#include <algorithm>
#include <cmath>

namespace kestro {
namespace {

// Derives a levels record from a histogram and expands a record into a 256-entry table.
// clip_points finds the black and white ends for both record builders: auto_levels_clip_scan pairs
// them with a neutral gamma of 100, while auto_color_channel_record lets auto_color_gamma_percent
// choose one from the channel's mean. An empty result means no usable range was found, and the
// caller then picks the substitute table.
constexpr double kTargetLevel = 128.0 / 255.0;

unsigned long long clip_count(unsigned long long total) {
  const unsigned long long clip = total / 1000;
  return clip == 0 ? 1 : clip;
}

// Black and white points, or nothing.
std::optional<std::pair<int, int>> clip_points(const LevelsHistogram& histogram,
                                               unsigned long long total) {
  const unsigned long long clip = clip_count(total);
  unsigned long long sum = 0;
  int black = -1;
  for (int v = 0; v < 256; ++v) {
    sum += histogram[static_cast<std::size_t>(v)];
    // The comparison is strict: with 50000 samples clip is 50, and black is the value where the
    // running count reaches 51.
    if (sum > clip) {
      black = v;
      break;
    }
  }
  if (black < 0 || black >= 254) return std::nullopt;
  sum = 0;
  // Stopping at black + 2 keeps white - black from being zero where it later divides.
  for (int w = 255; w >= black + 2; --w) {
    sum += histogram[static_cast<std::size_t>(w)];
    if (sum > clip) return std::pair{black, w};
  }
  return std::nullopt;
}

double distance_to_target(double x, int gamma) {
  return std::abs(std::pow(x, 100.0 / gamma) - kTargetLevel);
}

}  // namespace

std::optional<LevelsRecord> auto_levels_clip_scan(const LevelsHistogram& histogram,
                                                  unsigned long long total) {
  const auto points = clip_points(histogram, total);
  if (!points) return std::nullopt;
  return LevelsRecord{points->first, points->second, 100, 0, 255};
}

int auto_color_gamma_percent(double x) {
  // Written as a negation so that NaN also returns 100. A mean at or beyond either clip point
  // lands here too.
  if (!(x > 0.0 && x < 1.0)) return 100;
  int lo = 10;
  int hi = 999;
  while (true) {
    const int mid = lo + (hi - lo) / 2;
    // For x between 0 and 1 the power grows with the percent, so bisection finds the smallest
    // percent that reaches the target. For x = 0.25 that is 202; the check after the loop then
    // finds 201 closer and returns it.
    if (std::pow(x, 100.0 / mid) < kTargetLevel) {
      lo = mid + 1;
      if (lo >= hi) break;
    } else {
      if (lo >= mid) break;
      hi = mid;
    }
  }
  if (lo > 10 && distance_to_target(x, lo) >= distance_to_target(x, lo - 1)) return lo - 1;
  return lo;
}

std::optional<LevelsRecord> auto_color_channel_record(const LevelsHistogram& histogram,
                                                      unsigned long long total) {
  const auto points = clip_points(histogram, total);
  if (!points || total == 0) return std::nullopt;
  std::uint64_t weighted = 0;
  for (int v = 0; v < 256; ++v) weighted += static_cast<std::uint64_t>(v) * histogram[static_cast<std::size_t>(v)];
  const double mean = static_cast<double>(weighted) / static_cast<double>(total);
  const auto [black, white] = *points;
  // The mean's place between the points: mean 100 with black 20 and white 180 gives 0.5.
  const double x = (mean - black) / (white - black);
  return LevelsRecord{black, white, auto_color_gamma_percent(x), 0, 255};
}

LevelsLut auto_levels_lut(LevelsRecord record) {
  const LevelsRecord r = clamp_levels_record(record);
  const double exponent = 1.0 / (r.gamma_percent / 100.0);
  LevelsLut lut{};
  for (int v = 0; v < 256; ++v) {
    // With inputs 20 to 180, gamma 200 and outputs 0 to 255, v = 60 gives t = 0.25, its square
    // root 0.5, then 127.5, stored as 128.
    const double t = std::clamp(static_cast<double>(v - r.black_input) / (r.white_input - r.black_input), 0.0, 1.0);
    const double y = std::pow(t, exponent) * (r.white_output - r.black_output) + r.black_output;
    lut[static_cast<std::size_t>(v)] =
        static_cast<std::uint8_t>(std::clamp<long>(std::lroundf(static_cast<float>(y)), 0, 255));
  }
  return lut;
}

LevelsLut auto_levels_identity_lut() {
  LevelsLut lut{};
  for (int v = 0; v < 256; ++v) lut[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
  return lut;
}

}  // namespace kestro
