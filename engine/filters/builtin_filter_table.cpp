// The built-in filters: for each, its names, starter, catalogue row and how the executor reads
// its parameters (clamped again to the catalogue's ranges) and runs it.
#include "filters/builtin_filter_table.h"

#include <algorithm>
#include <string>

#include "filters/add_noise.h"
#include "filters/blur_kernels.h"
#include "filters/builtin_starters.h"
#include "filters/catalog_rows.h"
#include "filters/composite_looks.h"
#include "filters/detail_kernels.h"
#include "filters/distortion_kernels.h"
#include "filters/edge_kernels.h"
#include "filters/gaussian_blur.h"
#include "filters/inline_filters.h"
#include "filters/iris_blur.h"
#include "filters/kernel_toolkit.h"
#include "filters/lens_blur.h"
#include "filters/pattern_kernels.h"
#include "filters/tilt_shift_blur.h"

namespace kestro {
namespace {

constexpr std::string_view kPrefix = "kestro.filters.";

using Registry = const FilterRegistry&;
using Invocation = const FilterInvocation&;
using Snapshot = const PixelBuffer&;
using Progress = const FilterProgress*;

// The parameters are normalised already; the clamps repeat the catalogue's ranges so that an
// executor reached some other way still hands its kernels values they accept.
int integer(Invocation invocation, std::string_view id, int fallback, int lower, int upper) {
  return std::clamp(filter_value(invocation, id, fallback), lower, upper);
}

double number(Invocation invocation, std::string_view id, double fallback, double lower, double upper) {
  return std::clamp(filter_number(invocation, id, fallback), lower, upper);
}

int amount(Invocation invocation) { return filter_value(invocation, "amount", 100); }

bool flag(Invocation invocation, std::string_view id) {
  const auto found = invocation.parameters.find(id);
  if (found == invocation.parameters.end()) return false;
  const bool* value = std::get_if<bool>(&found->second);
  return value != nullptr && *value;
}

double center_x(Invocation invocation) { return number(invocation, "center_x", 50, 0, 100); }
double center_y(Invocation invocation) { return number(invocation, "center_y", 50, 0, 100); }

template <CompositeLook look>
void composite(Registry registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
  apply_composite_look(look, registry, inv, target, snapshot, amount(inv), progress);
}

template <AutoLevelsMode mode>
void auto_levels(Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
  auto_levels_filter_pixels(target, snapshot, mode, amount(inv), progress);
}

void grayscale(Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
  grayscale_filter_pixels(target, snapshot, amount(inv), progress);
}

constexpr BuiltinFilter kBuiltinFilters[] = {
    {"invert", "Invert", invert_starter, adjustment_amount_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       invert_filter_pixels(target, snapshot, amount(inv), progress);
     }},
    {"brightness_contrast", "Brightness/Contrast", brightness_contrast_starter, brightness_contrast_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       brightness_contrast_filter_pixels(target, integer(inv, "brightness", 0, -100, 100),
                                         integer(inv, "contrast", 0, -100, 100), progress);
     }},
    {"grayscale", "Grayscale", grayscale_starter, adjustment_amount_row, grayscale},
    {"desaturate", "Desaturate", desaturate_starter, adjustment_amount_row, grayscale},
    {"auto_tone", "Auto Tone", auto_tone_starter, adjustment_amount_row, auto_levels<AutoLevelsMode::tone>},
    {"auto_contrast", "Auto Contrast", auto_contrast_starter, adjustment_amount_row,
     auto_levels<AutoLevelsMode::contrast>},
    {"auto_color", "Auto Color", auto_color_starter, adjustment_amount_row, auto_levels<AutoLevelsMode::color>},
    {"soft_glow", "Soft Glow", soft_glow_starter, soft_glow_row, composite<CompositeLook::soft_glow>},
    {"punchy_color", "Punchy Color", punchy_color_starter, punchy_color_row, composite<CompositeLook::punchy_color>},
    {"noir", "Noir", noir_starter, noir_row, composite<CompositeLook::noir>},
    {"cinematic_matte", "Cinematic Matte", cinematic_matte_starter, cinematic_matte_row,
     composite<CompositeLook::cinematic_matte>},
    {"vintage_fade", "Vintage Fade", vintage_fade_starter, vintage_fade_row, composite<CompositeLook::vintage_fade>},
    {"sepia", "Vintage Sepia", sepia_starter, sepia_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       sepia_filter_pixels(target, snapshot, amount(inv), progress);
     }},
    {"threshold", "Threshold", threshold_starter, threshold_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       threshold_filter_pixels(target, integer(inv, "threshold", 128, 0, 255), progress);
     }},
    {"posterize", "Posterize", posterize_starter, posterize_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       posterize_filter_pixels(target, integer(inv, "levels", 4, 2, 255), progress);
     }},
    {"box_blur", "Box Blur", box_blur_starter, box_blur_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       apply_separable_tent_blur(target, snapshot, integer(inv, "radius", 1, 1, 2000), false, progress);
     }},
    {"sharpen", "Sharpen", sharpen_starter, sharpen_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       sharpen_filter_pixels(target, snapshot, integer(inv, "amount", 100, 0, 300), progress);
     }},
    {"unsharp_mask", "Unsharp Mask", unsharp_mask_starter, unsharp_mask_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       apply_unsharp_mask_to_pixels(target, snapshot, number(inv, "amount", 150, 1, 500),
                                    number(inv, "radius", 2, 0.1, 1000), integer(inv, "threshold", 8, 0, 255),
                                    progress);
     }},
    {"gaussian_blur", "Gaussian Blur", gaussian_blur_starter, gaussian_blur_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       const double radius = number(inv, "radius", 2, 0.1, 1000);
       stage_rgba_and_render(target, [&](const PixelBuffer& staging, Rect rect) {
         return render_photoshop_gaussian_blur(staging, rect, radius, progress);
       });
     }},
    {"motion_blur", "Motion Blur", motion_blur_starter, motion_blur_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       apply_motion_blur_to_pixels(target, snapshot, integer(inv, "angle", 0, -360, 360),
                                   integer(inv, "distance", 12, 1, 2000), progress);
     }},
    {"radial_blur", "Radial Blur", radial_blur_starter, radial_blur_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       apply_radial_blur_to_pixels(target, snapshot, integer(inv, "amount", 35, 0, 100),
                                   integer(inv, "samples", 16, 4, 32), center_x(inv), center_y(inv), progress);
     }},
    {"edge_detect", "Edge Detect", edge_detect_starter, edge_detect_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       edge_detect_filter_pixels(target, snapshot, integer(inv, "strength", 100, 0, 300), progress);
     }},
    {"emboss", "Emboss", emboss_starter, emboss_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       apply_emboss_to_pixels(target, snapshot, integer(inv, "angle", 135, -360, 360),
                              integer(inv, "height", 2, 1, 100), integer(inv, "amount", 100, 0, 500), progress);
     }},
    {"glowing_edges", "Glowing Edges", glowing_edges_starter, glowing_edges_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       apply_glowing_edges_to_pixels(target, snapshot, integer(inv, "edge_width", 2, 1, 12),
                                     integer(inv, "brightness", 140, 0, 300), integer(inv, "smoothness", 2, 0, 12),
                                     progress);
     }},
    {"twirl", "Twirl", twirl_starter, twirl_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       apply_twirl_to_pixels(target, snapshot, integer(inv, "angle", 180, -720, 720), integer(inv, "radius", 100, 1, 100),
                             center_x(inv), center_y(inv), progress);
     }},
    {"wave", "Wave", wave_starter, wave_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       apply_wave_to_pixels(target, snapshot, integer(inv, "amplitude", 12, 0, 999),
                            integer(inv, "wavelength", 48, 4, 999), integer(inv, "phase", 0, 0, 360), progress);
     }},
    {"pinch_bloat", "Pinch/Bloat", pinch_bloat_starter, pinch_bloat_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       apply_pinch_bloat_to_pixels(target, snapshot, integer(inv, "amount", 35, -100, 100),
                                   integer(inv, "radius", 100, 1, 100), center_x(inv), center_y(inv), progress);
     }},
    {"clouds", "Clouds", clouds_starter, clouds_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       apply_clouds_to_pixels(target, inv.foreground, inv.background, integer(inv, "scale", 96, 12, 512),
                              integer(inv, "detail", 6, 1, 8), integer(inv, "contrast", 40, 0, 100),
                              integer(inv, "seed", 1, 1, 9999), progress);
     }},
    {"pixelate", "Pixel Mosaic", pixelate_starter, pixelate_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       pixelate_filter_pixels(target, snapshot, integer(inv, "block_size", 4, 2, 200), progress);
     }},
    {"color_halftone", "Color Halftone", color_halftone_starter, color_halftone_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot snapshot, Progress progress) {
       apply_color_halftone_to_pixels(target, snapshot, integer(inv, "cell_size", 10, 4, 127),
                                      integer(inv, "intensity", 75, 0, 100), integer(inv, "contrast", 60, 0, 100),
                                      progress);
     }},
    {"film_grain", "Analog Grain", film_grain_starter, film_grain_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       film_grain_filter_pixels(target, integer(inv, "amount", 50, 0, 100), progress);
     }},
    {"add_noise", "Add Noise", add_noise_starter, add_noise_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       const double noise = number(inv, "amount", 12.5, 0.1, 400);
       const bool gaussian = filter_option(inv, "distribution", "uniform") == "gaussian";
       const bool mono = flag(inv, "monochromatic");
       const int seed = integer(inv, "seed", 1, 0, 999999999);
       stage_rgba_and_render(target, [&](const PixelBuffer& staging, Rect rect) {
         return render_add_noise(staging, rect, noise, gaussian, mono, seed, progress);
       });
     }},
    {"vignette", "Lens Vignette", vignette_starter, vignette_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       vignette_filter_pixels(target, integer(inv, "strength", 55, 0, 100), center_x(inv), center_y(inv), progress);
     }},
    {"high_pass", "High Pass", high_pass_starter, high_pass_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       apply_high_pass_filter_pixels(target, number(inv, "radius", 10, 0.1, 1000), progress);
     }},
    {"median", "Median", median_starter, median_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       apply_median_filter_pixels(target, number(inv, "radius", 1, 1, 500), progress);
     }},
    {"dust_and_scratches", "Dust & Scratches", dust_and_scratches_starter, dust_and_scratches_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       apply_dust_and_scratches_filter_pixels(target, integer(inv, "radius", 1, 1, 500),
                                              integer(inv, "threshold", 0, 0, 255), progress);
     }},
    {"surface_blur", "Surface Blur", surface_blur_starter, surface_blur_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       apply_surface_blur_filter_pixels(target, number(inv, "radius", 5, 1, 100), integer(inv, "threshold", 15, 2, 255),
                                        progress);
     }},
    {"lens_blur", "Lens Blur", lens_blur_starter, lens_blur_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       // The catalogue stops at 100, below the 500 the lens blur itself takes.
       apply_lens_blur_filter(target, number(inv, "radius", 15, 0, 100), integer(inv, "blades", 6, 3, 8),
                              integer(inv, "blade_curvature", 50, 0, 100), integer(inv, "rotation", 0, -180, 180),
                              progress);
     }},
    {"iris_blur", "Iris Blur", iris_blur_starter, iris_blur_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       apply_iris_blur_filter(target, number(inv, "blur", 15, 0, 500), center_x(inv), center_y(inv),
                              integer(inv, "angle", 0, -180, 180), number(inv, "iris_width", 50, 1, 200),
                              number(inv, "iris_height", 40, 1, 200), number(inv, "focus", 50, 0, 100), progress);
     }},
    {"tilt_shift_blur", "Tilt-Shift Blur", tilt_shift_blur_starter, tilt_shift_blur_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       apply_tilt_shift_blur_filter(target, number(inv, "blur", 15, 0, 500), center_x(inv), center_y(inv),
                                    integer(inv, "angle", 0, -180, 180), number(inv, "focus_half_width", 10, 0, 100),
                                    number(inv, "transition_width", 20, 0, 100), progress);
     }},
    {"plastic_wrap", "Plastic Wrap", plastic_wrap_starter, plastic_wrap_row,
     [](Registry, Invocation inv, PixelBuffer& target, Snapshot, Progress progress) {
       apply_plastic_wrap_filter_pixels(target, integer(inv, "highlight_strength", 9, 0, 20),
                                        integer(inv, "detail", 7, 1, 15), integer(inv, "smoothness", 5, 1, 15),
                                        progress);
     }},
};

}  // namespace

std::span<const BuiltinFilter> builtin_filters() { return kBuiltinFilters; }

const BuiltinFilter* find_builtin_filter(std::string_view id) {
  if (!id.starts_with(kPrefix)) return nullptr;
  const std::string_view name = id.substr(kPrefix.size());
  for (const BuiltinFilter& filter : kBuiltinFilters) {
    if (filter.name.size() == name.size() && filter.name == name) return &filter;
  }
  return nullptr;
}

}  // namespace kestro
