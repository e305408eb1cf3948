// The built-in filters in registration order: id, display name and starter.
#include "filters/builtin_filters.h"

#include <string>
#include <string_view>

#include "filters/builtin_catalog.h"
#include "filters/builtin_starters.h"

namespace kestro {
namespace {

struct BuiltinFilter {
  std::string_view name;
  std::string_view display_name;
  void (*starter)(PixelBuffer&);
};

constexpr BuiltinFilter kBuiltinFilters[] = {
    {"invert", "Invert", invert_starter},
    {"desaturate", "Desaturate", desaturate_starter},
    {"sepia", "Vintage Sepia", sepia_starter},
    {"box_blur", "Box Blur", box_blur_starter},
    {"sharpen", "Sharpen", sharpen_starter},
    {"unsharp_mask", "Unsharp Mask", unsharp_mask_starter},
    {"gaussian_blur", "Gaussian Blur", gaussian_blur_starter},
    {"motion_blur", "Motion Blur", motion_blur_starter},
    {"add_noise", "Add Noise", add_noise_starter},
    {"high_pass", "High Pass", high_pass_starter},
};

}  // namespace

void register_builtin_filters(FilterRegistry& registry) {
  for (const BuiltinFilter& filter : kBuiltinFilters) {
    const std::string id = "kestro.filters." + std::string(filter.name);
    registry.register_filter({id, std::string(filter.display_name), filter.starter, builtin_filter_catalog(id)});
  }
}

}  // namespace kestro
