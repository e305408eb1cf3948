// The catalogue rows of the blur and sharpen filters, with their margin and support rules.
#include <utility>

#include "filters/catalog_parameters.h"
#include "filters/catalog_rows.h"
#include "filters/catalog_rules.h"

namespace kestro {
namespace {

using Unit = FilterParameterUnit;
using Role = FilterParameterRole;

FilterParameterDefinition pixel_radius(double default_value, double minimum, double maximum, double step,
                                       SoftRange soft) {
  return number_parameter("radius", "Radius", default_value, minimum, maximum, step, Unit::pixels, Role::none, soft);
}

FilterParameterDefinition blur_amount() {
  return number_parameter("blur", "Blur", 15.0, 0, 500, 0.1, Unit::pixels, Role::none, SoftRange{0, 50});
}

FilterParameterDefinition band_angle() {
  return integer_parameter("angle", "Angle", 0, -180, 180, Unit::degrees, Role::angle);
}

}  // namespace

FilterCatalogMetadata box_blur_row() {
  FilterCatalogMetadata row = catalog_metadata(
      FilterCategory::blur, false,
      {integer_parameter("radius", "Radius", 1, 1, 2000, Unit::pixels, Role::none, SoftRange{1, 100})});
  row.output_margin = box_blur_output_margin;
  row.translation_invariant_support = box_blur_support;
  return row;
}

FilterCatalogMetadata sharpen_row() {
  FilterCatalogMetadata row = catalog_metadata(FilterCategory::sharpen, false,
                                               {integer_parameter("amount", "Amount", 100, 0, 300, Unit::percent)});
  row.translation_invariant_support = single_pixel_support;
  return row;
}

FilterCatalogMetadata unsharp_mask_row() {
  FilterCatalogMetadata row =
      catalog_metadata(FilterCategory::sharpen, false,
                       {integer_parameter("amount", "Amount", 150, 1, 500, Unit::percent),
                        pixel_radius(2.0, 0.1, 1000, 0.1, {0.1, 100}),
                        integer_parameter("threshold", "Threshold", 8, 0, 255, Unit::none)});
  row.translation_invariant_support = unsharp_mask_support;
  return row;
}

FilterCatalogMetadata gaussian_blur_row() {
  FilterParameterDefinition radius = pixel_radius(2.0, 0.1, 1000, 0.1, {0.1, 100});
  radius.accepts_integer = true;
  FilterCatalogMetadata row = catalog_metadata(FilterCategory::blur, false, {std::move(radius)});
  row.output_margin = gaussian_blur_output_margin;
  row.translation_invariant_support = gaussian_blur_support;
  return row;
}

FilterCatalogMetadata motion_blur_row() {
  FilterCatalogMetadata row = catalog_metadata(
      FilterCategory::blur, false,
      {integer_parameter("angle", "Angle", 0, -360, 360, Unit::degrees, Role::angle, SoftRange{-180, 180}),
       integer_parameter("distance", "Distance", 12, 1, 2000, Unit::pixels, Role::none, SoftRange{1, 64})});
  row.output_margin = motion_blur_output_margin;
  row.translation_invariant_support = motion_blur_support;
  return row;
}

FilterCatalogMetadata radial_blur_row() {
  FilterCatalogMetadata row =
      catalog_metadata(FilterCategory::blur, false,
                       {integer_parameter("amount", "Amount", 35, 0, 100, Unit::percent),
                        integer_parameter("samples", "Samples", 16, 4, 32, Unit::none), center_x_parameter(),
                        center_y_parameter()});
  row.output_margin = radial_blur_output_margin;
  return row;
}

FilterCatalogMetadata high_pass_row() {
  FilterCatalogMetadata row =
      catalog_metadata(FilterCategory::sharpen, false, {pixel_radius(10.0, 0.1, 1000, 0.1, {0.1, 100})});
  row.translation_invariant_support = high_pass_support;
  return row;
}

FilterCatalogMetadata surface_blur_row() {
  FilterCatalogMetadata row =
      catalog_metadata(FilterCategory::blur, false,
                       {pixel_radius(5.0, 1, 100, 0.01, {1, 25}),
                        integer_parameter("threshold", "Threshold", 15, 2, 255, Unit::none)});
  row.output_margin = surface_blur_output_margin;
  return row;
}

FilterCatalogMetadata lens_blur_row() {
  FilterCatalogMetadata row =
      catalog_metadata(FilterCategory::blur, false,
                       {pixel_radius(15.0, 0, 100, 0.1, {0, 50}),
                        integer_parameter("blades", "Blades", 6, 3, 8, Unit::none),
                        integer_parameter("blade_curvature", "Blade Curvature", 50, 0, 100, Unit::percent),
                        integer_parameter("rotation", "Rotation", 0, -180, 180, Unit::degrees, Role::angle)});
  row.output_margin = ApertureBlurOutputMargin{true};
  return row;
}

FilterCatalogMetadata iris_blur_row() {
  FilterCatalogMetadata row = catalog_metadata(
      FilterCategory::blur, false,
      {blur_amount(), center_x_parameter(), center_y_parameter(), band_angle(),
       number_parameter("iris_width", "Iris Width", 50.0, 1, 200, 0.1, Unit::percent, Role::iris_width),
       number_parameter("iris_height", "Iris Height", 40.0, 1, 200, 0.1, Unit::percent, Role::iris_height),
       number_parameter("focus", "Focus", 50.0, 0, 100, 0.1, Unit::percent)});
  row.output_margin = ApertureBlurOutputMargin{false};
  return row;
}

FilterCatalogMetadata tilt_shift_blur_row() {
  FilterCatalogMetadata row = catalog_metadata(
      FilterCategory::blur, false,
      {blur_amount(), center_x_parameter(), center_y_parameter(), band_angle(),
       number_parameter("focus_half_width", "Focus Half-Width", 10.0, 0, 100, 0.1, Unit::percent,
                        Role::focus_half_width),
       number_parameter("transition_width", "Transition Width", 20.0, 0, 100, 0.1, Unit::percent,
                        Role::transition_width)});
  row.output_margin = tilt_shift_blur_output_margin;
  return row;
}

}  // namespace kestro
