// How far each built-in filter reads around a pixel, and filtering a part of an image.
#include "filters/region_filtering.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "filters/builtin_filter_executor.h"
#include "filters/gaussian_line_plan.h"
#include "filters/gaussian_renderers.h"
#include "filters/kernel_toolkit.h"
#include "filters/motion_blur_kernels.h"
#include "filters/renderers.h"

namespace kestro {
namespace {

using Execute = void (*)(const FilterRegistry&, const FilterInvocation&, PixelBuffer&, const FilterProgress*);

constexpr std::string_view kPrefix = "kestro.filters.";

// The parameters as the executor reads them (they are normalised already; the clamps are its
// own).
double clamped_number(const FilterInvocation& invocation, std::string_view id, double fallback, double lower,
                      double upper) {
  return std::clamp(filter_number(invocation, id, fallback), lower, upper);
}

int clamped_integer(const FilterInvocation& invocation, std::string_view id, int fallback, int lower, int upper) {
  return std::clamp(filter_value(invocation, id, fallback), lower, upper);
}

bool enabled(const FilterInvocation& invocation, std::string_view id) {
  const auto found = invocation.parameters.find(id);
  if (found == invocation.parameters.end()) return false;
  const bool* value = std::get_if<bool>(&found->second);
  return value != nullptr && *value;
}

// The Gaussian renderers' plans, with the half width they are made with.
int gaussian_reach(double radius) {
  return gaussian_line_plan_reach(make_gaussian_line_plan(radius, static_cast<int>(std::ceil(3.0 * radius))));
}

int straight_gaussian_reach(double radius, bool unsharp_plan) {
  const int half_width = static_cast<int>(std::ceil(3.0 * radius));
  return gaussian_line_plan_reach(unsharp_plan ? make_unsharp_mask_line_plan(radius, half_width)
                                               : make_high_pass_line_plan(radius, half_width));
}

// The axis box and the taps read at most the farthest tap away, and one pixel more for the
// taps' bilinear neighbours; the running sums lay their lines from the image's corner.
std::optional<int> motion_blur_reach(int angle, int distance) {
  const MotionBlurLine line = motion_blur_line(angle, distance);
  const bool horizontal = std::llabs(line.step_x) == 65536 && line.step_y == 0;
  const bool vertical = line.step_x == 0 && std::llabs(line.step_y) == 65536;
  if (!horizontal && !vertical && distance > 64) return std::nullopt;
  return std::max(std::abs(line.first_tap), std::abs(line.last_tap)) + 1;
}

bool runs_builtin_executor(const FilterRegistry& registry, const FilterInvocation& invocation) {
  const FilterDefinition* definition = registry.find(invocation.filter_id);
  if (definition == nullptr) return false;
  const Execute* execute = definition->catalog.execute.target<Execute>();
  return execute != nullptr && *execute == &execute_builtin_filter;
}

}  // namespace

std::optional<int> filter_region_reach(const FilterRegistry& registry, const FilterInvocation& invocation) {
  const std::optional<FilterInvocation> normalized = registry.normalize(invocation);
  if (!normalized || !runs_builtin_executor(registry, *normalized)) return std::nullopt;
  const FilterInvocation& inv = *normalized;
  if (!std::string_view(inv.filter_id).starts_with(kPrefix)) return std::nullopt;
  const std::string_view name = std::string_view(inv.filter_id).substr(kPrefix.size());
  if (name == "invert" || name == "desaturate" || name == "sepia" || name == "add_noise") return 0;
  if (name == "sharpen") return 1;
  if (name == "box_blur") return clamped_integer(inv, "radius", 1, 1, 2000);
  if (name == "gaussian_blur") return gaussian_reach(clamped_number(inv, "radius", 2, 0.1, 1000));
  if (name == "unsharp_mask") return straight_gaussian_reach(clamped_number(inv, "radius", 2, 0.1, 1000), true);
  if (name == "high_pass") return straight_gaussian_reach(clamped_number(inv, "radius", 10, 0.1, 1000), false);
  if (name == "motion_blur") {
    return motion_blur_reach(clamped_integer(inv, "angle", 0, -360, 360),
                             clamped_integer(inv, "distance", 12, 1, 2000));
  }
  return std::nullopt;
}

void apply_filter_to_part(const FilterRegistry& registry, const FilterInvocation& invocation, PixelBuffer& part,
                          int origin_x, int origin_y, Rect needed) {
  const std::optional<FilterInvocation> normalized = registry.normalize(invocation);
  const bool builtin = normalized && runs_builtin_executor(registry, *normalized);
  const bool noise = builtin && normalized->filter_id == "kestro.filters.add_noise";
  const bool gaussian = builtin && normalized->filter_id == "kestro.filters.gaussian_blur";
  if ((!noise && !gaussian) || part.format() != PixelFormat::rgba8() || part.empty()) {
    registry.apply(invocation, part, nullptr);
    return;
  }
  // The executor's Add Noise, with the part's place in the image; its Gaussian blur, with the
  // column pass over the needed columns only.
  const FilterInvocation& inv = *normalized;
  const FilterRenderResult image{part, Rect::from_size(part.width(), part.height())};
  FilterRenderResult result;
  if (noise) {
    const double amount = clamped_number(inv, "amount", 12.5, 0.1, 400);
    const bool gaussian_noise = filter_option(inv, "distribution", "uniform") == "gaussian";
    const bool monochromatic = enabled(inv, "monochromatic");
    const int seed = clamped_integer(inv, "seed", 1, 0, 999999999);
    result = render_add_noise_part(image, origin_x, origin_y, amount, gaussian_noise, monochromatic, seed, nullptr);
  } else {
    const double radius = clamped_number(inv, "radius", 2, 0.1, 1000);
    result = render_gaussian_columns(image, radius, needed.x, needed.x + needed.width);
  }
  part = std::move(result.pixels);
}

}  // namespace kestro
