// The catalogue rows of the blur and sharpen filters, with their margin and support rules.
#include <utility>

#include "filters/catalog_parameters.h"
#include "filters/catalog_rows.h"
#include "filters/catalog_rules.h"

namespace kestro {
namespace {

using Unit = FilterParameterUnit;
using Role = FilterParameterRole;

// Fixes the id, label and pixel unit, so these radii scale with the resolution. Unlike
// number_parameter it demands a suggested range, since the hard limits reach far beyond everyday
// values.
FilterParameterDefinition pixel_radius(double default_value, double minimum, double maximum, double step,
                                       SoftRange soft) {
  return number_parameter("radius", "Radius", default_value, minimum, maximum, step, Unit::pixels, Role::none, soft);
}

// Shared by the iris and tilt-shift rows, so a change to the id, default or limits affects both.
// The suggested range ends at 50, while values up to 500 stay valid.
FilterParameterDefinition blur_amount() {
  return number_parameter("blur", "Blur", 15.0, 0, 500, 0.1, Unit::pixels, Role::none, SoftRange{0, 50});
}

// Also shared by the iris and tilt-shift rows. Half a turn either way covers each direction, so no
// wider hard range is given.
FilterParameterDefinition band_angle() {
  return integer_parameter("angle", "Angle", 0, -180, 180, Unit::degrees, Role::angle);
}

}  // namespace

// Sets both rules, for the output margin and for the support. The default radius of 1 corresponds
// to the 3 x 3 box of box_blur_starter.
FilterCatalogMetadata box_blur_row() {
  return catalog_metadata(
      FilterCategory::blur, false,
      {integer_parameter("radius", "Radius", 1, 1, 2000, Unit::pixels, Role::none, SoftRange{1, 100})},
      {.output_margin = box_blur_output_margin, .translation_invariant_support = box_blur_support});
}

// Gives a support rule but no margin, so output_margin stays empty. The one-pixel support fits the
// kernel of sharpen_starter, which reads the direct neighbours.
FilterCatalogMetadata sharpen_row() {
  return catalog_metadata(FilterCategory::sharpen, false,
                          {integer_parameter("amount", "Amount", 100, 0, 300, Unit::percent)},
                          {.translation_invariant_support = single_pixel_support});
}

FilterCatalogMetadata unsharp_mask_row() {
  // The defaults correspond to unsharp_mask_starter: 150 percent is its factor 3 / 2, 2.0 its tent
  // radius and 8 its smallest difference that counts.
  return catalog_metadata(
      FilterCategory::sharpen, false,
      {integer_parameter("amount", "Amount", 150, 1, 500, Unit::percent), pixel_radius(2.0, 0.1, 1000, 0.1, {0.1, 100}),
       integer_parameter("threshold", "Threshold", 8, 0, 255, Unit::none)},
      {.translation_invariant_support = unsharp_mask_support});
}

FilterCatalogMetadata gaussian_blur_row() {
  // Held in a variable because accepts_integer is not an argument of the builders and must be set
  // before the definition goes into the row.
  FilterParameterDefinition radius = pixel_radius(2.0, 0.1, 1000, 0.1, {0.1, 100});
  radius.accepts_integer = true;
  return catalog_metadata(
      FilterCategory::blur, false, {std::move(radius)},
      {.output_margin = gaussian_blur_output_margin, .translation_invariant_support = gaussian_blur_support});
}

FilterCatalogMetadata motion_blur_row() {
  // The angle accepts a full turn either way but suggests half a turn, which already covers each
  // direction. The default angle 0 and distance 12 correspond to motion_blur_starter, which
  // samples from -12 to 12 along the row.
  return catalog_metadata(
      FilterCategory::blur, false,
      {integer_parameter("angle", "Angle", 0, -360, 360, Unit::degrees, Role::angle, SoftRange{-180, 180}),
       integer_parameter("distance", "Distance", 12, 1, 2000, Unit::pixels, Role::none, SoftRange{1, 64})},
      {.output_margin = motion_blur_output_margin, .translation_invariant_support = motion_blur_support});
}

FilterCatalogMetadata radial_blur_row() {
  // The result depends on where the centre lies, so the row gives a margin but no
  // translation-invariant support. The sample count has no unit and does not scale with the
  // resolution.
  return catalog_metadata(
      FilterCategory::blur, false,
      {integer_parameter("amount", "Amount", 35, 0, 100, Unit::percent),
       integer_parameter("samples", "Samples", 16, 4, 32, Unit::none), center_x_parameter(), center_y_parameter()},
      {.output_margin = radial_blur_output_margin});
}

FilterCatalogMetadata high_pass_row() {
  // The reverse of the radial blur row: a support rule and no margin.
  return catalog_metadata(FilterCategory::sharpen, false, {pixel_radius(10.0, 0.1, 1000, 0.1, {0.1, 100})},
                          {.translation_invariant_support = high_pass_support});
}

FilterCatalogMetadata surface_blur_row() {
  // The radius moves in steps of 0.01, finer than the 0.1 of the other radii in this file, and
  // starts at 1 rather than 0.1.
  return catalog_metadata(
      FilterCategory::blur, false,
      {pixel_radius(5.0, 1, 100, 0.01, {1, 25}), integer_parameter("threshold", "Threshold", 15, 2, 255, Unit::none)},
      {.output_margin = surface_blur_output_margin});
}

FilterCatalogMetadata lens_blur_row() {
  // The radius may be 0 here, unlike the other radii in this file. The margin is an object built
  // with true, where iris_blur_row passes false to the same type; the flag must stay matched to
  // its row.
  return catalog_metadata(
      FilterCategory::blur, false,
      {pixel_radius(15.0, 0, 100, 0.1, {0, 50}), integer_parameter("blades", "Blades", 6, 3, 8, Unit::none),
       integer_parameter("blade_curvature", "Blade Curvature", 50, 0, 100, Unit::percent),
       integer_parameter("rotation", "Rotation", 0, -180, 180, Unit::degrees, Role::angle)},
      {.output_margin = ApertureBlurOutputMargin{true}});
}

FilterCatalogMetadata iris_blur_row() {
  // The strength has the id "blur", not "radius" as in the lens row, although both use
  // ApertureBlurOutputMargin. Width and height are percentages of up to 200, so they do not scale
  // as pixel lengths do.
  return catalog_metadata(
      FilterCategory::blur, false,
      {blur_amount(), center_x_parameter(), center_y_parameter(), band_angle(),
       number_parameter("iris_width", "Iris Width", 50.0, 1, 200, 0.1, Unit::percent, Role::iris_width),
       number_parameter("iris_height", "Iris Height", 40.0, 1, 200, 0.1, Unit::percent, Role::iris_height),
       number_parameter("focus", "Focus", 50.0, 0, 100, 0.1, Unit::percent)},
      {.output_margin = ApertureBlurOutputMargin{false}});
}

FilterCatalogMetadata tilt_shift_blur_row() {
  // The two widths are percentages and may be 0, which allows a band without a sharp core or
  // without a transition.
  return catalog_metadata(FilterCategory::blur, false,
                          {blur_amount(), center_x_parameter(), center_y_parameter(), band_angle(),
                           number_parameter("focus_half_width", "Focus Half-Width", 10.0, 0, 100, 0.1, Unit::percent,
                                            Role::focus_half_width),
                           number_parameter("transition_width", "Transition Width", 20.0, 0, 100, 0.1, Unit::percent,
                                            Role::transition_width)},
                          {.output_margin = tilt_shift_blur_output_margin});
}

}  // namespace kestro
