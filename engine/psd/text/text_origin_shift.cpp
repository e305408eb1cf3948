// Moving a text's origin along its own y axis and back.
#include "psd/text/text_origin_shift.h"

#include <cmath>
#include <limits>

namespace kestro::psd {
namespace {

// The subtracted estimate lies within a few steps of the last digit of the coordinate sought
// (a few roundings apart); the search looks this many steps to either side.
constexpr int kSearchedSteps = 32;

double shifted_by_all(double v, std::span<const double> distances, double axis) {
  for (const double distance : distances) v = text_origin_shifted(v, distance, axis);
  return v;
}

}  // namespace

double text_origin_shifted(double v, double distance, double axis) {
  const double step = distance * axis;
  return v + step;
}

double text_origin_before_shifts(double moved, std::span<const double> distances, double axis) {
  double estimate = moved;
  for (auto d = distances.rbegin(); d != distances.rend(); ++d) estimate -= *d * axis;
  if (!std::isfinite(estimate) || !std::isfinite(shifted_by_all(estimate, distances, axis))) return estimate;
  double best = estimate;
  double best_miss = std::fabs(shifted_by_all(estimate, distances, axis) - moved);
  // The nearer candidates first on both sides, so that of equal misses the nearest wins.
  double below = estimate;
  double above = estimate;
  for (int i = 0; i < kSearchedSteps && best_miss > 0.0; ++i) {
    below = std::nextafter(below, -std::numeric_limits<double>::infinity());
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
    for (const double v : {below, above}) {
      const double miss = std::fabs(shifted_by_all(v, distances, axis) - moved);
      if (miss < best_miss) {
        best = v;
        best_miss = miss;
      }
    }
  }
  return best;
}

}  // namespace kestro::psd
