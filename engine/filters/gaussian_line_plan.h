// One-dimensional Gaussian plans: a finite symmetric kernel interpolated from hand-tuned
// rows for small radii, or a third-order recursive filter above them; and the filtering of
// lines with a plan.
#pragma once

#include <cstddef>
#include <vector>

namespace kestro {

struct GaussianLinePlan {
  bool use_kernel = true;
  // 2h + 1 symmetric taps, centre at index h, summing to 1 (kernel plans only).
  std::vector<double> kernel;
  // The recursive filter's input gain and feedback coefficients (recursive plans only).
  double gain = 1.0;
  double feedback_1 = 0.0;
  double feedback_2 = 0.0;
  double feedback_3 = 0.0;
};

// Radius up to 8: a kernel of 2h + 1 taps interpolated between the two calibration rows
// around the radius; above 8 the recursive filter with sigma = radius. Throws
// std::invalid_argument "Invalid Gaussian Smart Filter radius" when the plan degenerates.
GaussianLinePlan make_gaussian_line_plan(double radius, int half_width);
// High Pass: its own kernels for radii 8 to 12, else the Gaussian plan.
GaussianLinePlan make_high_pass_line_plan(double radius, int half_width);
// Unsharp Mask: a fixed 13-tap kernel for radius 2.5 exactly, else the Gaussian plan.
GaussianLinePlan make_unsharp_mask_line_plan(double radius, int half_width);

// How many samples on either side of a sample its filtered value depends on, as far as it
// shows in the result: a kernel's half width; for the recursive filter, the distance past
// which what the samples before it (and after it, on the way back) leave in its state stays
// below 2^-40 for any values of 0 to 256, under the noise its own rounding leaves between two
// runs that start apart. Filtering a part of a line that reaches this far beyond a stretch
// gives, inside the stretch, what filtering the whole line gives, up to that noise.
int gaussian_line_plan_reach(const GaussianLinePlan& plan);

// Filters the line in place; samples beyond the ends repeat the end samples. The scratch
// vector is resized to the line's length and left undefined.
void filter_gaussian_line(std::vector<double>& line, std::vector<double>& scratch,
                          const GaussianLinePlan& plan);

// kLanes lines filtered at once, interleaved: sample i of line j at data[i * kLanes + j]; n
// samples per line, scratch of n * kLanes. Every line gets exactly the values
// filter_gaussian_line would give it. Built for 8 lanes (rows) and 64 (columns: wide enough
// that stepping down a column touches few pages).
template <std::size_t kLanes>
void filter_gaussian_lanes(double* data, double* scratch, std::size_t n, const GaussianLinePlan& plan);
extern template void filter_gaussian_lanes<8>(double*, double*, std::size_t, const GaussianLinePlan&);
extern template void filter_gaussian_lanes<64>(double*, double*, std::size_t, const GaussianLinePlan&);

}  // namespace kestro
