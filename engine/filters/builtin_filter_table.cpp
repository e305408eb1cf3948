// The built-in filters: for each, its names, starter, catalogue row, how the executor reads its
// parameters (clamped again to the catalogue's ranges) and runs it, and how far it reads around
// a pixel where that is bounded.
#include "filters/builtin_filter_table.h"

#include <algorithm>
#include <string>
#include <utility>

#include "filters/blur_kernels.h"
#include "filters/builtin_starters.h"
#include "filters/catalog_rows.h"
#include "filters/composite_looks.h"
#include "filters/detail_kernels.h"
#include "filters/distortion_kernels.h"
#include "filters/edge_kernels.h"
#include "filters/gaussian_renderers.h"
#include "filters/inline_filters.h"
#include "filters/iris_blur.h"
#include "filters/kernel_toolkit.h"
#include "filters/lens_blur.h"
#include "filters/motion_blur_kernels.h"
#include "filters/pattern_kernels.h"
#include "filters/renderers.h"
#include "filters/tilt_shift_blur.h"

namespace kestro {
namespace {

constexpr std::string_view kPrefix = "kestro.filters.";

using Run = const BuiltinFilterRun&;
using Invocation = const FilterInvocation&;
using Reach = std::optional<int>;

// The parameters are normalised already; the clamps repeat the catalogue's ranges so that an
// executor reached some other way still hands its kernels values they accept.
int integer(Invocation invocation, std::string_view id, int fallback, int lower, int upper) {
  return std::clamp(filter_value(invocation, id, fallback), lower, upper);
}

double number(Invocation invocation, std::string_view id, double fallback, double lower, double upper) {
  return std::clamp(filter_number(invocation, id, fallback), lower, upper);
}

int amount(Run run) { return filter_value(run.invocation, "amount", 100); }

bool flag(Invocation invocation, std::string_view id) {
  const auto found = invocation.parameters.find(id);
  if (found == invocation.parameters.end()) return false;
  const bool* value = std::get_if<bool>(&found->second);
  return value != nullptr && *value;
}

double center_x(Run run) { return number(run.invocation, "center_x", 50, 0, 100); }
double center_y(Run run) { return number(run.invocation, "center_y", 50, 0, 100); }

// A filter whose result at a pixel depends on that pixel alone (and, for Add Noise, on its place).
Reach own_pixel(Invocation) { return 0; }

// The parameters of the filters that state a reach, read once for the arm and the reach.
int box_radius(Invocation inv) { return integer(inv, "radius", 1, 1, 2000); }
double gaussian_radius(Invocation inv) { return number(inv, "radius", 2, 0.1, 1000); }
double unsharp_radius(Invocation inv) { return number(inv, "radius", 2, 0.1, 1000); }
double high_pass_radius(Invocation inv) { return number(inv, "radius", 10, 0.1, 1000); }
int motion_angle(Invocation inv) { return integer(inv, "angle", 0, -360, 360); }
int motion_distance(Invocation inv) { return integer(inv, "distance", 12, 1, 2000); }

// The columns of the target a run must get right: those of its needed pixels, else all.
std::pair<int, int> needed_columns(Run run, const PixelBuffer& target) {
  if (!run.part.needed) return {0, target.width()};
  return {run.part.needed->x, run.part.needed->x + run.part.needed->width};
}

template <CompositeLook look>
void composite(Run run, PixelBuffer& target) {
  apply_composite_look(look, run.registry, run.invocation, target, run.snapshot, amount(run), run.progress);
}

template <AutoLevelsMode mode>
void auto_levels(Run run, PixelBuffer& target) {
  auto_levels_filter_pixels(target, run.snapshot, mode, amount(run), run.progress);
}

void grayscale(Run run, PixelBuffer& target) {
  grayscale_filter_pixels(target, run.snapshot, amount(run), run.progress);
}

constexpr BuiltinFilter kBuiltinFilters[] = {
    {"invert", "Invert", invert_starter, adjustment_amount_row,
     [](Run run, PixelBuffer& target) { invert_filter_pixels(target, run.snapshot, amount(run), run.progress); },
     own_pixel},
    {"brightness_contrast", "Brightness/Contrast", brightness_contrast_starter, brightness_contrast_row,
     [](Run run, PixelBuffer& target) {
       brightness_contrast_filter_pixels(target, integer(run.invocation, "brightness", 0, -100, 100),
                                         integer(run.invocation, "contrast", 0, -100, 100), run.progress);
     }},
    {"grayscale", "Grayscale", grayscale_starter, adjustment_amount_row, grayscale},
    {"desaturate", "Desaturate", desaturate_starter, adjustment_amount_row, grayscale, own_pixel},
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
     [](Run run, PixelBuffer& target) { sepia_filter_pixels(target, run.snapshot, amount(run), run.progress); },
     own_pixel},
    {"threshold", "Threshold", threshold_starter, threshold_row,
     [](Run run, PixelBuffer& target) {
       threshold_filter_pixels(target, integer(run.invocation, "threshold", 128, 0, 255), run.progress);
     }},
    {"posterize", "Posterize", posterize_starter, posterize_row,
     [](Run run, PixelBuffer& target) {
       posterize_filter_pixels(target, integer(run.invocation, "levels", 4, 2, 255), run.progress);
     }},
    {"box_blur", "Box Blur", box_blur_starter, box_blur_row,
     [](Run run, PixelBuffer& target) {
       apply_separable_tent_blur(target, run.snapshot, box_radius(run.invocation), false, run.progress);
     },
     // The box of the radius either way.
     [](Invocation inv) -> Reach { return box_radius(inv); }},
    {"sharpen", "Sharpen", sharpen_starter, sharpen_row,
     [](Run run, PixelBuffer& target) {
       sharpen_filter_pixels(target, run.snapshot, integer(run.invocation, "amount", 100, 0, 300), run.progress);
     },
     // The four neighbours.
     [](Invocation) -> Reach { return 1; }},
    {"unsharp_mask", "Unsharp Mask", unsharp_mask_starter, unsharp_mask_row,
     [](Run run, PixelBuffer& target) {
       apply_unsharp_mask_to_pixels(target, run.snapshot, number(run.invocation, "amount", 150, 1, 500),
                                    unsharp_radius(run.invocation), integer(run.invocation, "threshold", 8, 0, 255),
                                    run.progress);
     },
     // Its blur; the rest is per pixel.
     [](Invocation inv) -> Reach { return straight_gaussian_reach(unsharp_radius(inv), true); }},
    {"gaussian_blur", "Gaussian Blur", gaussian_blur_starter, gaussian_blur_row,
     [](Run run, PixelBuffer& target) {
       const double radius = gaussian_radius(run.invocation);
       // Only the columns needed go through the column pass.
       const auto [first, end] = needed_columns(run, target);
       stage_rgba_and_render(target, [&](const PixelBuffer& staging, Rect rect) {
         return render_gaussian_columns({staging, rect}, radius, first, end, run.progress);
       });
     },
     [](Invocation inv) -> Reach { return gaussian_reach(gaussian_radius(inv)); }},
    {"motion_blur", "Motion Blur", motion_blur_starter, motion_blur_row,
     [](Run run, PixelBuffer& target) {
       apply_motion_blur_to_pixels(target, run.snapshot, motion_angle(run.invocation),
                                   motion_distance(run.invocation), run.progress);
     },
     [](Invocation inv) { return motion_blur_reach(motion_angle(inv), motion_distance(inv)); }},
    {"radial_blur", "Radial Blur", radial_blur_starter, radial_blur_row,
     [](Run run, PixelBuffer& target) {
       apply_radial_blur_to_pixels(target, run.snapshot, integer(run.invocation, "amount", 35, 0, 100),
                                   integer(run.invocation, "samples", 16, 4, 32), center_x(run), center_y(run),
                                   run.progress);
     }},
    {"edge_detect", "Edge Detect", edge_detect_starter, edge_detect_row,
     [](Run run, PixelBuffer& target) {
       edge_detect_filter_pixels(target, run.snapshot, integer(run.invocation, "strength", 100, 0, 300),
                                 run.progress);
     }},
    {"emboss", "Emboss", emboss_starter, emboss_row,
     [](Run run, PixelBuffer& target) {
       apply_emboss_to_pixels(target, run.snapshot, integer(run.invocation, "angle", 135, -360, 360),
                              integer(run.invocation, "height", 2, 1, 100),
                              integer(run.invocation, "amount", 100, 0, 500), run.progress);
     }},
    {"glowing_edges", "Glowing Edges", glowing_edges_starter, glowing_edges_row,
     [](Run run, PixelBuffer& target) {
       apply_glowing_edges_to_pixels(target, run.snapshot, integer(run.invocation, "edge_width", 2, 1, 12),
                                     integer(run.invocation, "brightness", 140, 0, 300),
                                     integer(run.invocation, "smoothness", 2, 0, 12), run.progress);
     }},
    {"twirl", "Twirl", twirl_starter, twirl_row,
     [](Run run, PixelBuffer& target) {
       apply_twirl_to_pixels(target, run.snapshot, integer(run.invocation, "angle", 180, -720, 720),
                             integer(run.invocation, "radius", 100, 1, 100), center_x(run), center_y(run),
                             run.progress);
     }},
    {"wave", "Wave", wave_starter, wave_row,
     [](Run run, PixelBuffer& target) {
       apply_wave_to_pixels(target, run.snapshot, integer(run.invocation, "amplitude", 12, 0, 999),
                            integer(run.invocation, "wavelength", 48, 4, 999),
                            integer(run.invocation, "phase", 0, 0, 360), run.progress);
     }},
    {"pinch_bloat", "Pinch/Bloat", pinch_bloat_starter, pinch_bloat_row,
     [](Run run, PixelBuffer& target) {
       apply_pinch_bloat_to_pixels(target, run.snapshot, integer(run.invocation, "amount", 35, -100, 100),
                                   integer(run.invocation, "radius", 100, 1, 100), center_x(run), center_y(run),
                                   run.progress);
     }},
    {"clouds", "Clouds", clouds_starter, clouds_row,
     [](Run run, PixelBuffer& target) {
       const FilterInvocation& inv = run.invocation;
       apply_clouds_to_pixels(target, inv.foreground, inv.background, integer(inv, "scale", 96, 12, 512),
                              integer(inv, "detail", 6, 1, 8), integer(inv, "contrast", 40, 0, 100),
                              integer(inv, "seed", 1, 1, 9999), run.progress);
     }},
    {"pixelate", "Pixel Mosaic", pixelate_starter, pixelate_row,
     [](Run run, PixelBuffer& target) {
       pixelate_filter_pixels(target, run.snapshot, integer(run.invocation, "block_size", 4, 2, 200), run.progress);
     }},
    {"color_halftone", "Color Halftone", color_halftone_starter, color_halftone_row,
     [](Run run, PixelBuffer& target) {
       apply_color_halftone_to_pixels(target, run.snapshot, integer(run.invocation, "cell_size", 10, 4, 127),
                                      integer(run.invocation, "intensity", 75, 0, 100),
                                      integer(run.invocation, "contrast", 60, 0, 100), run.progress);
     }},
    {"film_grain", "Analog Grain", film_grain_starter, film_grain_row,
     [](Run run, PixelBuffer& target) {
       film_grain_filter_pixels(target, integer(run.invocation, "amount", 50, 0, 100), run.progress);
     }},
    {"add_noise", "Add Noise", add_noise_starter, add_noise_row,
     [](Run run, PixelBuffer& target) {
       const FilterInvocation& inv = run.invocation;
       const double noise = number(inv, "amount", 12.5, 0.1, 400);
       const bool gaussian = filter_option(inv, "distribution", "uniform") == "gaussian";
       const bool mono = flag(inv, "monochromatic");
       const int seed = integer(inv, "seed", 1, 0, 999999999);
       // Each pixel gets the noise of its place in the image the target is part of.
       stage_rgba_and_render(target, [&](const PixelBuffer& staging, Rect rect) {
         return render_add_noise_part({staging, rect}, run.part.origin_x, run.part.origin_y, noise, gaussian, mono,
                                      seed, run.progress);
       });
     },
     own_pixel},
    {"vignette", "Lens Vignette", vignette_starter, vignette_row,
     [](Run run, PixelBuffer& target) {
       vignette_filter_pixels(target, integer(run.invocation, "strength", 55, 0, 100), center_x(run), center_y(run),
                              run.progress);
     }},
    {"high_pass", "High Pass", high_pass_starter, high_pass_row,
     [](Run run, PixelBuffer& target) {
       apply_high_pass_filter_pixels(target, high_pass_radius(run.invocation), run.progress);
     },
     // Its blur; the rest is per pixel.
     [](Invocation inv) -> Reach { return straight_gaussian_reach(high_pass_radius(inv), false); }},
    {"median", "Median", median_starter, median_row,
     [](Run run, PixelBuffer& target) {
       apply_median_filter_pixels(target, number(run.invocation, "radius", 1, 1, 500), run.progress);
     }},
    {"dust_and_scratches", "Dust & Scratches", dust_and_scratches_starter, dust_and_scratches_row,
     [](Run run, PixelBuffer& target) {
       apply_dust_and_scratches_filter_pixels(target, integer(run.invocation, "radius", 1, 1, 500),
                                              integer(run.invocation, "threshold", 0, 0, 255), run.progress);
     }},
    {"surface_blur", "Surface Blur", surface_blur_starter, surface_blur_row,
     [](Run run, PixelBuffer& target) {
       apply_surface_blur_filter_pixels(target, number(run.invocation, "radius", 5, 1, 100),
                                        integer(run.invocation, "threshold", 15, 2, 255), run.progress);
     }},
    {"lens_blur", "Lens Blur", lens_blur_starter, lens_blur_row,
     [](Run run, PixelBuffer& target) {
       // The catalogue stops at 100, below the 500 the lens blur itself takes.
       const FilterInvocation& inv = run.invocation;
       apply_lens_blur_filter(target, number(inv, "radius", 15, 0, 100), integer(inv, "blades", 6, 3, 8),
                              integer(inv, "blade_curvature", 50, 0, 100), integer(inv, "rotation", 0, -180, 180),
                              run.progress);
     }},
    {"iris_blur", "Iris Blur", iris_blur_starter, iris_blur_row,
     [](Run run, PixelBuffer& target) {
       const FilterInvocation& inv = run.invocation;
       apply_iris_blur_filter(target, number(inv, "blur", 15, 0, 500), center_x(run), center_y(run),
                              integer(inv, "angle", 0, -180, 180), number(inv, "iris_width", 50, 1, 200),
                              number(inv, "iris_height", 40, 1, 200), number(inv, "focus", 50, 0, 100), run.progress);
     }},
    {"tilt_shift_blur", "Tilt-Shift Blur", tilt_shift_blur_starter, tilt_shift_blur_row,
     [](Run run, PixelBuffer& target) {
       const FilterInvocation& inv = run.invocation;
       apply_tilt_shift_blur_filter(target, number(inv, "blur", 15, 0, 500), center_x(run), center_y(run),
                                    integer(inv, "angle", 0, -180, 180), number(inv, "focus_half_width", 10, 0, 100),
                                    number(inv, "transition_width", 20, 0, 100), run.progress);
     }},
    {"plastic_wrap", "Plastic Wrap", plastic_wrap_starter, plastic_wrap_row,
     [](Run run, PixelBuffer& target) {
       apply_plastic_wrap_filter_pixels(target, integer(run.invocation, "highlight_strength", 9, 0, 20),
                                        integer(run.invocation, "detail", 7, 1, 15),
                                        integer(run.invocation, "smoothness", 5, 1, 15), run.progress);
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
