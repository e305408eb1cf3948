// The executor of the built-in filters: reads and clamps each filter's parameters and runs
// its kernel, renderer or inline code on the target, the snapshot keeping the input.
#include "filters/builtin_filter_executor.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "filters/add_noise.h"
#include "filters/blur_kernels.h"
#include "filters/detail_kernels.h"
#include "filters/gaussian_blur.h"
#include "filters/inline_filters.h"
#include "filters/kernel_toolkit.h"

namespace kestro {
namespace {

constexpr std::string_view kPrefix = "kestro.filters.";

// The parameters below are normalised already; the clamps repeat the catalogue's ranges so
// that an executor reached some other way still sees values its kernels accept.
int integer(const FilterInvocation& invocation, std::string_view id, int fallback, int lower, int upper) {
  return std::clamp(filter_value(invocation, id, fallback), lower, upper);
}

double number(const FilterInvocation& invocation, std::string_view id, double fallback, double lower,
              double upper) {
  return std::clamp(filter_number(invocation, id, fallback), lower, upper);
}

bool monochromatic(const FilterInvocation& invocation) {
  const auto found = invocation.parameters.find(std::string_view("monochromatic"));
  if (found == invocation.parameters.end()) return false;
  const bool* value = std::get_if<bool>(&found->second);
  return value != nullptr && *value;
}

using Arm = void (*)(const FilterInvocation&, PixelBuffer&, const PixelBuffer&, const FilterProgress*);

struct DispatchRow {
  std::string_view name;
  Arm run;
};

constexpr DispatchRow kDispatch[] = {
    {"invert",
     [](const FilterInvocation& inv, PixelBuffer& target, const PixelBuffer& snapshot, const FilterProgress* progress) {
       invert_filter_pixels(target, snapshot, filter_value(inv, "amount", 100), progress);
     }},
    {"desaturate",
     [](const FilterInvocation& inv, PixelBuffer& target, const PixelBuffer& snapshot, const FilterProgress* progress) {
       grayscale_filter_pixels(target, snapshot, filter_value(inv, "amount", 100), progress);
     }},
    {"sepia",
     [](const FilterInvocation& inv, PixelBuffer& target, const PixelBuffer& snapshot, const FilterProgress* progress) {
       sepia_filter_pixels(target, snapshot, filter_value(inv, "amount", 100), progress);
     }},
    {"box_blur",
     [](const FilterInvocation& inv, PixelBuffer& target, const PixelBuffer& snapshot, const FilterProgress* progress) {
       apply_separable_tent_blur(target, snapshot, integer(inv, "radius", 1, 1, 2000), false, progress);
     }},
    {"sharpen",
     [](const FilterInvocation& inv, PixelBuffer& target, const PixelBuffer& snapshot, const FilterProgress* progress) {
       sharpen_filter_pixels(target, snapshot, integer(inv, "amount", 100, 0, 300), progress);
     }},
    {"unsharp_mask",
     [](const FilterInvocation& inv, PixelBuffer& target, const PixelBuffer& snapshot, const FilterProgress* progress) {
       apply_unsharp_mask_to_pixels(target, snapshot, number(inv, "amount", 150, 1, 500),
                                    number(inv, "radius", 2, 0.1, 1000), integer(inv, "threshold", 8, 0, 255),
                                    progress);
     }},
    {"gaussian_blur",
     [](const FilterInvocation& inv, PixelBuffer& target, const PixelBuffer&, const FilterProgress* progress) {
       const double radius = number(inv, "radius", 2, 0.1, 1000);
       stage_rgba_and_render(target, [&](const PixelBuffer& staging, Rect rect) {
         return render_photoshop_gaussian_blur(staging, rect, radius, progress);
       });
     }},
    {"motion_blur",
     [](const FilterInvocation& inv, PixelBuffer& target, const PixelBuffer& snapshot, const FilterProgress* progress) {
       apply_motion_blur_to_pixels(target, snapshot, integer(inv, "angle", 0, -360, 360),
                                   integer(inv, "distance", 12, 1, 2000), progress);
     }},
    {"add_noise",
     [](const FilterInvocation& inv, PixelBuffer& target, const PixelBuffer&, const FilterProgress* progress) {
       const double amount = number(inv, "amount", 12.5, 0.1, 400);
       const bool gaussian = filter_option(inv, "distribution", "uniform") == "gaussian";
       const bool mono = monochromatic(inv);
       const int seed = integer(inv, "seed", 1, 0, 999999999);
       stage_rgba_and_render(target, [&](const PixelBuffer& staging, Rect rect) {
         return render_add_noise(staging, rect, amount, gaussian, mono, seed, progress);
       });
     }},
    {"high_pass",
     [](const FilterInvocation& inv, PixelBuffer& target, const PixelBuffer&, const FilterProgress* progress) {
       apply_high_pass_filter_pixels(target, number(inv, "radius", 10, 0.1, 1000), progress);
     }},
};

}  // namespace

void execute_builtin_filter(const FilterRegistry&, const FilterInvocation& invocation,
                            PixelBuffer& target, const FilterProgress* progress) {
  if (target.format().depth != BitDepth::u8) {
    throw std::invalid_argument("Filter previews support UInt8 buffers only");
  }
  if (target.format().channels < 3 || target.empty()) return;
  const PixelBuffer snapshot = target;
  const std::string_view id = invocation.filter_id;
  if (id.starts_with(kPrefix)) {
    const std::string_view name = id.substr(kPrefix.size());
    for (const DispatchRow& row : kDispatch) {
      if (row.name == name) {
        row.run(invocation, target, snapshot, progress);
        return;
      }
    }
  }
  throw std::invalid_argument("Unknown catalogued filter identifier");
}

}  // namespace kestro
