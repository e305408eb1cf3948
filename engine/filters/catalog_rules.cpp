// The thirteen margin and support rules of the built-in catalogue.
#include "filters/catalog_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "filters/kernel_toolkit.h"

namespace kestro {
namespace {

// Turns the parameters of an invocation into whole pixel counts, each clamped or capped before it
// is returned. Only the radial rule depends on the image size, so the support rules that reuse a
// margin pass 0 for both sizes. The Gaussian, unsharp and high-pass rules share three_sigma, which
// rounds three radii up: a radius of 2.0 gives 6, and the clamp keeps the result between 1 and
// 3000. No state is kept between calls.
int three_sigma(double radius) {
  return static_cast<int>(std::ceil(3.0 * std::clamp(radius, 0.1, 1000.0)));
}

}  // namespace

int box_blur_output_margin(const FilterInvocation& invocation, int, int) {
  return std::clamp(filter_value(invocation, "radius", 1), 1, 2000);
}

std::optional<int> box_blur_support(const FilterInvocation& invocation) {
  return box_blur_output_margin(invocation, 0, 0);
}

int gaussian_blur_output_margin(const FilterInvocation& invocation, int, int) {
  return three_sigma(filter_number(invocation, "radius", 2.0));
}

std::optional<int> gaussian_blur_support(const FilterInvocation& invocation) {
  return gaussian_blur_output_margin(invocation, 0, 0);
}

std::optional<int> unsharp_mask_support(const FilterInvocation& invocation) {
  return three_sigma(filter_number(invocation, "radius", 2.0));
}

std::optional<int> high_pass_support(const FilterInvocation& invocation) {
  return three_sigma(filter_number(invocation, "radius", 10.0));
}

int surface_blur_output_margin(const FilterInvocation& invocation, int, int) {
  // Adding 0.5 before the floor rounds halves up, so 2.5 gives 3.
  return static_cast<int>(std::floor(std::clamp(filter_number(invocation, "radius", 5.0), 1.0, 100.0) + 0.5));
}

int ApertureBlurOutputMargin::operator()(const FilterInvocation& invocation, int, int) const {
  const double limit = lens ? 100.0 : 500.0;
  const double v = filter_number(invocation, lens ? "radius" : "blur", 15.0);
  const double c = v < 0.0 ? 0.0 : std::min(v, limit);
  if (c <= 0.0) return 0;
  int s = static_cast<int>(std::ceil(c / 6.0));
  // The step is also the divisor below, so it must be at least 1.
  if (s < 2) s = 1;
  // Two extra steps are added and the sum is cut to a multiple of the step: 16 gives step 3, then
  // 22, then 21.
  const int e = static_cast<int>(std::ceil(c)) + 2 * s;
  return e - e % s;
}

int tilt_shift_blur_output_margin(const FilterInvocation& invocation, int, int) {
  return static_cast<int>(std::ceil(std::clamp(filter_number(invocation, "blur", 15.0), 0.0, 500.0)));
}

int motion_blur_output_margin(const FilterInvocation& invocation, int, int) {
  return std::clamp(filter_value(invocation, "distance", 12), 1, 2000);
}

std::optional<int> motion_blur_support(const FilterInvocation& invocation) {
  return motion_blur_output_margin(invocation, 0, 0) + 1;
}

int radial_blur_output_margin(const FilterInvocation& invocation, int width, int height) {
  const double cx = filter_number(invocation, "center_x", 50.0);
  const double cy = filter_number(invocation, "center_y", 50.0);
  int amount = filter_value(invocation, "amount", 35);
  // A missing centre falls back to exactly 50 and so takes this closed form. At 400 by 300 the
  // diagonal is 500, half its excess over the shorter side is 100, and amount 35 gives 35 pixels.
  if (cx == 50.0 && cy == 50.0) {
    amount = std::min(amount, 100);
    if (amount <= 0) return 0;
    const double w = width;
    const double h = height;
    const double m = std::ceil(amount * ((std::sqrt(w * w + h * h) - std::min(w, h)) * 0.5) / 100.0);
    const int margin = std::min(static_cast<int>(m), 256);
    return margin > 0 ? margin : 0;
  }
  if (amount < 0) return 0;
  amount = std::min(amount, 100);
  if (width <= 0 || height <= 0 || amount == 0) return 0;
  int samples = filter_value(invocation, "samples", 16);
  samples = std::min(samples, 32);
  // At least four samples keep the division by samples - 1 below away from zero.
  if (samples < 5) samples = 4;
  const double right = width - 1.0;
  const double bottom = height - 1.0;
  const double px = std::clamp(cx, 0.0, 100.0) * right / 100.0;
  const double py = std::clamp(cy, 0.0, 100.0) * bottom / 100.0;
  // The sweep is amount percent of a full turn in radians; the samples spread evenly from one half
  // of it to the other around the unrotated position.
  const double sweep = amount * 3.6 * 3.141592653589793 / -180.0;
  // The box starts as the image itself, so only corners that rotate outside can enlarge it.
  double min_x = 0.0, min_y = 0.0, max_x = right, max_y = bottom;
  const double corners[4][2] = {{0.0, 0.0}, {right, 0.0}, {0.0, bottom}, {right, bottom}};
  for (int i = 0; i < samples; ++i) {
    const double t = (static_cast<double>(i) / (samples - 1) - 0.5) * sweep;
    const double c = std::cos(t);
    const double s = std::sin(t);
    for (const auto& corner : corners) {
      const double x = px + (corner[0] - px) * c - (corner[1] - py) * s;
      const double y = py + (corner[0] - px) * s + (corner[1] - py) * c;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  const double overflow = std::max({0.0, -min_x, -min_y, max_x - right, max_y - bottom});
  if (overflow <= 0.0) return 0;
  const double m = std::ceil(overflow) + 1.0;
  // The limit is tested before the cast because converting a double too large for int is
  // undefined.
  return m >= 2147483647.0 ? 2147483647 : static_cast<int>(m);
}

std::optional<int> single_pixel_support(const FilterInvocation&) { return 1; }

}  // namespace kestro
