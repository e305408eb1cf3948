// The built-in filters: for each, its names, starter, catalogue row, how the executor runs it
// (reading each parameter by its id, as the row defines it) and how far it reads around a pixel
// where that is bounded.
#include "filters/builtin_filter_table.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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

// Holds the fixed table behind the built-in filters and the parameter readers its arms share. A
// run begins when find_builtin_filter turns a full id into an entry; the entry's arm then reads
// its settings through integer, number, flag or choice and passes them to a kernel. The readers go
// from the id back to the entry's position in the table and take the default, and for numbers the
// range, from the cached catalogue row at that position. Reach functions that depend on a setting
// use the same readers, so they follow the same clamped values as the arm.
constexpr std::string_view kPrefix = "kestro.filters.";

using Run = const BuiltinFilterRun&;
using Invocation = const FilterInvocation&;
using Reach = std::optional<int>;

// The catalogue rows in table order, built once: every arm and reach reads its parameters as
// its filter's row defines them, so that a default or a range is stated in the row alone.
const std::vector<FilterCatalogMetadata>& catalogue_rows() {
  // The initialiser runs on the first call, and later calls only read, so references into the rows
  // stay valid until the program ends. A catalogue row function must not read parameters through
  // definition(), because entering this initialiser again while it is running is undefined.
  static const std::vector<FilterCatalogMetadata> rows = [] {
    std::vector<FilterCatalogMetadata> built;
    for (const BuiltinFilter& filter : builtin_filters()) built.push_back(filter.catalog_row());
    return built;
  }();
  return rows;
}

// The definition of parameter `id` in the row of the invocation's filter; std::logic_error when
// the row has none (an arm naming a parameter its row lacks).
const FilterParameterDefinition& definition(Invocation invocation, std::string_view id) {
  if (const BuiltinFilter* filter = find_builtin_filter(invocation.filter_id)) {
    // The pointer lies inside the table's own array, so the subtraction gives the entry's
    // position: grayscale is the third entry and gets index 2, the third row. This holds only
    // while the rows are built in table order with none skipped.
    const auto index = static_cast<std::size_t>(filter - builtin_filters().data());
    for (const FilterParameterDefinition& parameter : catalogue_rows()[index].parameters) {
      if (parameter.id == id) return parameter;
    }
  }
  // Reached for an id outside the table as well as for a parameter the row lacks.
  throw std::logic_error("Built-in filter " + invocation.filter_id + " has no parameter " + std::string(id));
}

// A parameter's value, its row's default when it is missing or of another kind, clamped to the
// row's range. The invocation is normalised already; the clamps keep an executor reached some
// other way handing its kernels values they accept.
int integer(Invocation invocation, std::string_view id) {
  // The row must give this parameter a std::int64_t default and both bounds; a default of another
  // type makes std::get throw, and a missing bound makes value() throw. With a row range of 1 to
  // 100, a stored 250 comes back as 100.
  const FilterParameterDefinition& parameter = definition(invocation, id);
  const auto fallback = static_cast<std::int32_t>(std::get<std::int64_t>(parameter.default_value));
  return std::clamp(filter_value(invocation, id, fallback), static_cast<int>(parameter.minimum.value()),
                    static_cast<int>(parameter.maximum.value()));
}

double number(Invocation invocation, std::string_view id) {
  const FilterParameterDefinition& parameter = definition(invocation, id);
  // A row may state the default of a fractional parameter as a whole number, so both kinds are
  // accepted: a default stored as the integer 5 becomes 5.0. Calling std::get<double> on it
  // directly would throw.
  const std::int64_t* whole = std::get_if<std::int64_t>(&parameter.default_value);
  const double fallback = whole != nullptr ? static_cast<double>(*whole) : std::get<double>(parameter.default_value);
  return std::clamp(filter_number(invocation, id, fallback), parameter.minimum.value(), parameter.maximum.value());
}

// These overloads let arms pass their run as it is, while reach functions, which are given only an
// invocation, use the forms above.
int integer(Run run, std::string_view id) { return integer(run.invocation, id); }
double number(Run run, std::string_view id) { return number(run.invocation, id); }

// The row is consulted only when the value is missing or is not a bool; a stored bool is returned
// without looking at the row.
bool flag(Run run, std::string_view id) {
  const auto found = run.invocation.parameters.find(id);
  const bool* value = found != run.invocation.parameters.end() ? std::get_if<bool>(&found->second) : nullptr;
  return value != nullptr ? *value : std::get<bool>(definition(run.invocation, id).default_value);
}

// The row's default is fetched before the lookup, so a parameter the row lacks, or one whose
// default is not text, throws even if the invocation carries a value for it.
std::string choice(Run run, std::string_view id) {
  return filter_option(run.invocation, id, std::get<std::string>(definition(run.invocation, id).default_value));
}

// Shared by the arms that have a centre; the row of each such filter must define both center_x and
// center_y, or the arm throws std::logic_error.
double center_x(Run run) { return number(run, "center_x"); }
double center_y(Run run) { return number(run, "center_y"); }

// A filter whose result at a pixel depends on that pixel alone (and, for Add Noise, on its place).
Reach own_pixel(Invocation) { return 0; }

// The columns of the target a run must get right: those of its needed pixels, else all.
std::pair<int, int> needed_columns(Run run, const PixelBuffer& target) {
  // The pair is a first column and an end column that is not included: a needed area at x 40 with
  // width 100 gives 40 and 140, and a whole target of width 640 gives 0 and 640.
  if (!run.part.needed) return {0, target.width()};
  return {run.part.needed->x, run.part.needed->x + run.part.needed->width};
}

// The look is a template argument because the table stores plain function pointers, which cannot
// carry a captured value; each look therefore becomes a function of its own. The registry and
// invocation are passed on along with the amount.
template <CompositeLook look>
void composite(Run run, PixelBuffer& target) {
  apply_composite_look(look, run.registry, run.invocation, target, run.snapshot, integer(run, "amount"), run.progress);
}

// A template for the same reason as composite: the three automatic corrections differ only in the
// mode, which has to be fixed at compile time to fit the arm's pointer type.
template <AutoLevelsMode mode>
void auto_levels(Run run, PixelBuffer& target) {
  auto_levels_filter_pixels(target, run.snapshot, mode, integer(run, "amount"), run.progress);
}

// A named function, since both the grayscale and the desaturate entries use it as their arm.
void grayscale(Run run, PixelBuffer& target) {
  grayscale_filter_pixels(target, run.snapshot, integer(run, "amount"), run.progress);
}

// The order matters twice: it is the registration order and the index into catalogue_rows(). Names
// must be unique, because the lookup stops at the first match. Each parameter id an arm reads must
// appear in the row function of the same entry; a mismatch compiles and fails only when the
// parameter is looked up. The lambdas must stay free of captures to convert to the table's
// function pointers.
constexpr BuiltinFilter kBuiltinFilters[] = {
    {"invert", "Invert", invert_starter, adjustment_amount_row,
     [](Run run, PixelBuffer& target) {
       invert_filter_pixels(target, run.snapshot, integer(run, "amount"), run.progress);
     },
     own_pixel},
    {"brightness_contrast", "Brightness/Contrast", brightness_contrast_starter, brightness_contrast_row,
     [](Run run, PixelBuffer& target) {
       // No snapshot is passed here: the target still holds the unfiltered pixels when the arm
       // starts, so the kernel can work from it alone.
       brightness_contrast_filter_pixels(target, integer(run, "brightness"), integer(run, "contrast"), run.progress);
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
     [](Run run, PixelBuffer& target) {
       sepia_filter_pixels(target, run.snapshot, integer(run, "amount"), run.progress);
     },
     own_pixel},
    {"threshold", "Threshold", threshold_starter, threshold_row,
     [](Run run, PixelBuffer& target) { threshold_filter_pixels(target, integer(run, "threshold"), run.progress); }},
    {"posterize", "Posterize", posterize_starter, posterize_row,
     [](Run run, PixelBuffer& target) { posterize_filter_pixels(target, integer(run, "levels"), run.progress); }},
    {"box_blur", "Box Blur", box_blur_starter, box_blur_row,
     [](Run run, PixelBuffer& target) {
       // The false selects the box instead of the tent. The source must be the snapshot, as each
       // mean needs neighbours that have not been blurred yet. A radius of 3 averages a 7 x 7
       // window, so the reach is 3.
       apply_separable_tent_blur(target, run.snapshot, integer(run, "radius"), false, run.progress);
     },
     // The box of the radius either way.
     [](Invocation inv) -> Reach { return integer(inv, "radius"); }},
    {"sharpen", "Sharpen", sharpen_starter, sharpen_row,
     [](Run run, PixelBuffer& target) {
       // The neighbours come from the snapshot, so a pixel already sharpened does not feed into
       // the next one.
       sharpen_filter_pixels(target, run.snapshot, integer(run, "amount"), run.progress);
     },
     // The four neighbours.
     [](Invocation) -> Reach { return 1; }},
    {"unsharp_mask", "Unsharp Mask", unsharp_mask_starter, unsharp_mask_row,
     [](Run run, PixelBuffer& target) {
       // The reach below reads the same clamped radius as this call; if the two differed, a crop
       // could be cut too narrow for the blur.
       apply_unsharp_mask_to_pixels(target, run.snapshot, number(run, "amount"), number(run, "radius"),
                                    integer(run, "threshold"), run.progress);
     },
     // Its blur; the rest is per pixel.
     [](Invocation inv) -> Reach { return straight_gaussian_reach(number(inv, "radius"), true); }},
    {"gaussian_blur", "Gaussian Blur", gaussian_blur_starter, gaussian_blur_row,
     [](Run run, PixelBuffer& target) {
       const double radius = number(run, "radius");
       // Only the columns needed go through the column pass.
       const std::pair<int, int> columns = needed_columns(run, target);
       // Columns outside the range may come out different from a whole-image run, which FilterPart
       // permits. Only columns are narrowed; the needed rows are not passed on.
       stage_rgba_and_render(target, [&](const PixelBuffer& staging, Rect rect) {
         return render_gaussian_columns({staging, rect}, radius, columns.first, columns.second, run.progress);
       });
     },
     [](Invocation inv) -> Reach { return gaussian_reach(number(inv, "radius")); }},
    {"motion_blur", "Motion Blur", motion_blur_starter, motion_blur_row,
     [](Run run, PixelBuffer& target) {
       // The reach below names no return type because motion_blur_reach must already return a
       // Reach: a lambda converts to the table's pointer type only if its return type matches
       // exactly.
       apply_motion_blur_to_pixels(target, run.snapshot, integer(run, "angle"), integer(run, "distance"), run.progress);
     },
     [](Invocation inv) { return motion_blur_reach(integer(inv, "angle"), integer(inv, "distance")); }},
    {"radial_blur", "Radial Blur", radial_blur_starter, radial_blur_row,
     [](Run run, PixelBuffer& target) {
       // The centre is a percentage of the buffer's own size, so a crop would move it: 50 percent
       // is column 50 in a buffer 101 wide but column 25 in one 51 wide. The entry states no
       // reach, and so the filter is run on the whole image.
       apply_radial_blur_to_pixels(target, run.snapshot, integer(run, "amount"), integer(run, "samples"), center_x(run),
                                   center_y(run), run.progress);
     }},
    {"edge_detect", "Edge Detect", edge_detect_starter, edge_detect_row,
     [](Run run, PixelBuffer& target) {
       edge_detect_filter_pixels(target, run.snapshot, integer(run, "strength"), run.progress);
     }},
    {"emboss", "Emboss", emboss_starter, emboss_row,
     [](Run run, PixelBuffer& target) {
       apply_emboss_to_pixels(target, run.snapshot, integer(run, "angle"), integer(run, "height"),
                              integer(run, "amount"), run.progress);
     }},
    {"glowing_edges", "Glowing Edges", glowing_edges_starter, glowing_edges_row,
     [](Run run, PixelBuffer& target) {
       apply_glowing_edges_to_pixels(target, run.snapshot, integer(run, "edge_width"), integer(run, "brightness"),
                                     integer(run, "smoothness"), run.progress);
     }},
    {"twirl", "Twirl", twirl_starter, twirl_row,
     [](Run run, PixelBuffer& target) {
       apply_twirl_to_pixels(target, run.snapshot, integer(run, "angle"), integer(run, "radius"), center_x(run),
                             center_y(run), run.progress);
     }},
    {"wave", "Wave", wave_starter, wave_row,
     [](Run run, PixelBuffer& target) {
       apply_wave_to_pixels(target, run.snapshot, integer(run, "amplitude"), integer(run, "wavelength"),
                            integer(run, "phase"), run.progress);
     }},
    {"pinch_bloat", "Pinch/Bloat", pinch_bloat_starter, pinch_bloat_row,
     [](Run run, PixelBuffer& target) {
       apply_pinch_bloat_to_pixels(target, run.snapshot, integer(run, "amount"), integer(run, "radius"), center_x(run),
                                   center_y(run), run.progress);
     }},
    {"clouds", "Clouds", clouds_starter, clouds_row,
     [](Run run, PixelBuffer& target) {
       // The two colours come from the invocation itself and not from row parameters, so the
       // readers and their defaults play no part in them.
       apply_clouds_to_pixels(target, run.invocation.foreground, run.invocation.background, integer(run, "scale"),
                              integer(run, "detail"), integer(run, "contrast"), integer(run, "seed"), run.progress);
     }},
    {"pixelate", "Pixel Mosaic", pixelate_starter, pixelate_row,
     [](Run run, PixelBuffer& target) {
       pixelate_filter_pixels(target, run.snapshot, integer(run, "block_size"), run.progress);
     }},
    {"color_halftone", "Color Halftone", color_halftone_starter, color_halftone_row,
     [](Run run, PixelBuffer& target) {
       apply_color_halftone_to_pixels(target, run.snapshot, integer(run, "cell_size"), integer(run, "intensity"),
                                      integer(run, "contrast"), run.progress);
     }},
    {"film_grain", "Analog Grain", film_grain_starter, film_grain_row,
     [](Run run, PixelBuffer& target) { film_grain_filter_pixels(target, integer(run, "amount"), run.progress); }},
    {"add_noise", "Add Noise", add_noise_starter, add_noise_row,
     [](Run run, PixelBuffer& target) {
       // The settings are read before the staging starts, so a parameter missing from the row
       // throws while the target is still unchanged.
       const double noise = number(run, "amount");
       // Any text other than exactly "gaussian" gives false and so selects the other distribution.
       const bool gaussian = choice(run, "distribution") == "gaussian";
       const bool mono = flag(run, "monochromatic");
       const int seed = integer(run, "seed");
       // Each pixel gets the noise of its place in the image the target is part of.
       stage_rgba_and_render(target, [&](const PixelBuffer& staging, Rect rect) {
         // The origin turns a position in the part into one in the whole image: pixel (5, 2) of a
         // part starting at (100, 40) gets the noise of (105, 42). Without it a filtered region
         // would not match the same region of a full run, and a reach of 0 would not hold.
         return render_add_noise_part({staging, rect}, run.part.origin_x, run.part.origin_y, noise, gaussian, mono,
                                      seed, run.progress);
       });
     },
     own_pixel},
    {"vignette", "Lens Vignette", vignette_starter, vignette_row,
     [](Run run, PixelBuffer& target) {
       vignette_filter_pixels(target, integer(run, "strength"), center_x(run), center_y(run), run.progress);
     }},
    {"high_pass", "High Pass", high_pass_starter, high_pass_row,
     [](Run run, PixelBuffer& target) { apply_high_pass_filter_pixels(target, number(run, "radius"), run.progress); },
     // Its blur; the rest is per pixel.
     [](Invocation inv) -> Reach { return straight_gaussian_reach(number(inv, "radius"), false); }},
    {"median", "Median", median_starter, median_row,
     [](Run run, PixelBuffer& target) { apply_median_filter_pixels(target, number(run, "radius"), run.progress); }},
    {"dust_and_scratches", "Dust & Scratches", dust_and_scratches_starter, dust_and_scratches_row,
     [](Run run, PixelBuffer& target) {
       apply_dust_and_scratches_filter_pixels(target, integer(run, "radius"), integer(run, "threshold"), run.progress);
     }},
    {"surface_blur", "Surface Blur", surface_blur_starter, surface_blur_row,
     [](Run run, PixelBuffer& target) {
       apply_surface_blur_filter_pixels(target, number(run, "radius"), integer(run, "threshold"), run.progress);
     }},
    {"lens_blur", "Lens Blur", lens_blur_starter, lens_blur_row,
     [](Run run, PixelBuffer& target) {
       // The catalogue stops at 100, below the 500 the lens blur itself takes.
       apply_lens_blur_filter(target, number(run, "radius"), integer(run, "blades"), integer(run, "blade_curvature"),
                              integer(run, "rotation"), run.progress);
     }},
    {"iris_blur", "Iris Blur", iris_blur_starter, iris_blur_row,
     [](Run run, PixelBuffer& target) {
       // The settings are passed by position and several share a type, so exchanging two of them,
       // such as iris_width and iris_height, would still compile.
       apply_iris_blur_filter(target, number(run, "blur"), center_x(run), center_y(run), integer(run, "angle"),
                              number(run, "iris_width"), number(run, "iris_height"), number(run, "focus"),
                              run.progress);
     }},
    {"tilt_shift_blur", "Tilt-Shift Blur", tilt_shift_blur_starter, tilt_shift_blur_row,
     [](Run run, PixelBuffer& target) {
       apply_tilt_shift_blur_filter(target, number(run, "blur"), center_x(run), center_y(run), integer(run, "angle"),
                                    number(run, "focus_half_width"), number(run, "transition_width"), run.progress);
     }},
    {"plastic_wrap", "Plastic Wrap", plastic_wrap_starter, plastic_wrap_row,
     [](Run run, PixelBuffer& target) {
       apply_plastic_wrap_filter_pixels(target, integer(run, "highlight_strength"), integer(run, "detail"),
                                        integer(run, "smoothness"), run.progress);
     }},
};

}  // namespace

// The span views an array with static lifetime, so it and pointers to its entries can be kept. Its
// data() is the base that definition() subtracts from.
std::span<const BuiltinFilter> builtin_filters() { return kBuiltinFilters; }

const BuiltinFilter* find_builtin_filter(std::string_view id) {
  // Short names are refused: "kestro.filters.invert" leaves "invert" to search for, while a bare
  // "invert" returns null.
  if (!id.starts_with(kPrefix)) return nullptr;
  const std::string_view name = id.substr(kPrefix.size());
  // Iterating by reference makes the returned pointer refer to the table's own entry; a pointer to
  // a copy would dangle and break the index arithmetic in definition().
  for (const BuiltinFilter& filter : kBuiltinFilters) {
    if (filter.name.size() == name.size() && filter.name == name) return &filter;
  }
  return nullptr;
}

}  // namespace kestro
