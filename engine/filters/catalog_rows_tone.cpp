// The catalogue rows of the adjustments and colour looks.
#include "filters/catalog_parameters.h"
#include "filters/catalog_rows.h"

namespace kestro {
namespace {

using Unit = FilterParameterUnit;

// A look's strength: the id "amount" and its key, the look's own label.
FilterCatalogMetadata look_row(const char* label) {
  // The label changes from look to look, but the id and so the key "filterAmount" do not. Code
  // that reads the parameter can use "amount" for each look, and the default of 100 is also the
  // maximum.
  return catalog_metadata(FilterCategory::color_look, false,
                          {integer_parameter("amount", label, 100, 0, 100, Unit::percent)});
}

}  // namespace

FilterCatalogMetadata adjustment_amount_row() {
  // Several filters share this row, so a change to its range or default reaches each of them.
  return catalog_metadata(FilterCategory::adjustment, true,
                          {integer_parameter("amount", "Amount", 100, 0, 100, Unit::percent)});
}

FilterCatalogMetadata brightness_contrast_row() {
  // Both default to 0, the middle of their ranges. Brightness has no unit, while contrast is a
  // percentage.
  return catalog_metadata(FilterCategory::adjustment, true,
                          {integer_parameter("brightness", "Brightness", 0, -100, 100, Unit::none),
                           integer_parameter("contrast", "Contrast", 0, -100, 100, Unit::percent)});
}

FilterCatalogMetadata threshold_row() {
  // The range is that of an 8-bit value, and 128 is also the limit used by threshold_starter.
  return catalog_metadata(FilterCategory::adjustment, true,
                          {integer_parameter("threshold", "Threshold", 128, 0, 255, Unit::none)});
}

FilterCatalogMetadata posterize_row() {
  // At least two levels are needed to keep a dark and a light end; the default of 4 matches
  // posterize_starter.
  return catalog_metadata(FilterCategory::adjustment, true,
                          {integer_parameter("levels", "Levels", 4, 2, 255, Unit::none)});
}

// The text passed here is a label and not an id, so changing it leaves stored values valid.
FilterCatalogMetadata soft_glow_row() { return look_row("Glow"); }
FilterCatalogMetadata punchy_color_row() { return look_row("Intensity"); }
FilterCatalogMetadata noir_row() { return look_row("Contrast"); }
FilterCatalogMetadata cinematic_matte_row() { return look_row("Intensity"); }
FilterCatalogMetadata vintage_fade_row() { return look_row("Fade"); }
FilterCatalogMetadata sepia_row() { return look_row("Amount"); }

FilterCatalogMetadata vignette_row() {
  // Its parameter has the id "strength" and the row has a centre, so it cannot be built by
  // look_row.
  return catalog_metadata(FilterCategory::color_look, false,
                          {integer_parameter("strength", "Strength", 55, 0, 100, Unit::percent), center_x_parameter(),
                           center_y_parameter()});
}

}  // namespace kestro
