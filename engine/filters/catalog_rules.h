// The margin and support rules of the built-in catalogue rows: how many pixels region
// rendering adds around a region, and how far a pixel's result reaches into the source.
// Each reads its values from a normalised invocation and falls back to its own default
// when a value is missing or of another kind; none throws.
#pragma once

#include <optional>

#include "filters/filter_invocation.h"

namespace kestro {

int box_blur_output_margin(const FilterInvocation& invocation, int width, int height);
std::optional<int> box_blur_support(const FilterInvocation& invocation);
int gaussian_blur_output_margin(const FilterInvocation& invocation, int width, int height);
std::optional<int> gaussian_blur_support(const FilterInvocation& invocation);
std::optional<int> unsharp_mask_support(const FilterInvocation& invocation);
std::optional<int> high_pass_support(const FilterInvocation& invocation);
int surface_blur_output_margin(const FilterInvocation& invocation, int width, int height);
int tilt_shift_blur_output_margin(const FilterInvocation& invocation, int width, int height);
int motion_blur_output_margin(const FilterInvocation& invocation, int width, int height);
std::optional<int> motion_blur_support(const FilterInvocation& invocation);
int radial_blur_output_margin(const FilterInvocation& invocation, int width, int height);
std::optional<int> single_pixel_support(const FilterInvocation& invocation);

// Lens blur reads "radius" up to 100 (lens true), iris blur "blur" up to 500 (lens false).
struct ApertureBlurOutputMargin {
  bool lens = true;
  int operator()(const FilterInvocation& invocation, int width, int height) const;
};

}  // namespace kestro
