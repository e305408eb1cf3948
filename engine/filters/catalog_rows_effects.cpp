// The catalogue rows of the distort, noise, pixelate, stylize, render and artistic filters.
#include <string>
#include <utility>

#include "filters/catalog_parameters.h"
#include "filters/catalog_rows.h"
#include "filters/catalog_rules.h"

namespace kestro {
namespace {

using Unit = FilterParameterUnit;
using Role = FilterParameterRole;

// Shorthand for integers without a suggested range. A row that needs one calls integer_parameter
// directly, as emboss_row does.
FilterParameterDefinition integer(const char* id, const char* label, std::int64_t default_value, double minimum,
                                  double maximum, Unit unit, Role role = Role::none) {
  return integer_parameter(id, label, default_value, minimum, maximum, unit, role);
}

// Used by the twirl and pinch rows. It is a percentage, so its scaling is fixed, and its minimum
// of 1 keeps the radius from being zero.
FilterParameterDefinition effect_radius() { return integer("radius", "Radius", 100, 1, 100, Unit::percent, Role::radius); }

}  // namespace

FilterCatalogMetadata edge_detect_row() {
  // The one row in this file that passes a rule; the others leave both margin and support empty.
  return catalog_metadata(FilterCategory::stylize, false, {integer("strength", "Strength", 100, 0, 300, Unit::percent)},
                          {.translation_invariant_support = single_pixel_support});
}

FilterCatalogMetadata emboss_row() {
  FilterParameterDefinition amount =
      integer_parameter("amount", "Amount", 100, 0, 500, Unit::percent, Role::none, SoftRange{0, 300});
  // Replaces the key "filterAmount" derived from the id, so the text can differ while the id stays
  // "amount" for stored values and lookups. It has to happen before the definition is moved into
  // the row.
  amount.localization_key = "filterDepth";
  // Each parameter accepts more than it suggests: the angle a full turn against half a turn, the
  // height 100 pixels against 24, the amount 500 percent against 300.
  return catalog_metadata(
      FilterCategory::stylize, false,
      {integer_parameter("angle", "Angle", 135, -360, 360, Unit::degrees, Role::angle, SoftRange{-180, 180}),
       integer_parameter("height", "Height", 2, 1, 100, Unit::pixels, Role::none, SoftRange{1, 24}),
       std::move(amount)});
}

FilterCatalogMetadata glowing_edges_row() {
  // The width and smoothness are in pixels and scale with the resolution; the brightness does not.
  // Smoothness may be 0, while the edge width is at least 1.
  return catalog_metadata(FilterCategory::stylize, false,
                          {integer("edge_width", "Edge Width", 2, 1, 12, Unit::pixels),
                           integer("brightness", "Brightness", 140, 0, 300, Unit::percent),
                           integer("smoothness", "Smoothness", 2, 0, 12, Unit::pixels)});
}

FilterCatalogMetadata twirl_row() {
  // The limits allow two full turns in either direction, and the sign sets the direction. Radius
  // and centre are percentages and do not depend on the image's pixel size.
  return catalog_metadata(FilterCategory::distort, false,
                          {integer("angle", "Angle", 180, -720, 720, Unit::degrees, Role::angle), effect_radius(),
                           center_x_parameter(), center_y_parameter()});
}

FilterCatalogMetadata wave_row() {
  // Amplitude and wavelength are both in pixels, so they scale together and the shape of the wave
  // is kept. The wavelength starts at 4, so it cannot become a zero divisor, while an amplitude of
  // 0 is allowed.
  return catalog_metadata(FilterCategory::distort, false,
                          {integer("amplitude", "Amplitude", 12, 0, 999, Unit::pixels, Role::amplitude),
                           integer("wavelength", "Wavelength", 48, 4, 999, Unit::pixels, Role::wavelength),
                           integer("phase", "Phase", 0, 0, 360, Unit::degrees, Role::phase)});
}

FilterCatalogMetadata pinch_bloat_row() {
  // The amount is signed, so one parameter covers both directions of the effect, with 0 between
  // them.
  return catalog_metadata(FilterCategory::distort, false,
                          {integer("amount", "Amount", 35, -100, 100, Unit::percent), effect_radius(),
                           center_x_parameter(), center_y_parameter()});
}

FilterCatalogMetadata clouds_row() {
  // Among these parameters the scale alone follows the resolution. The seed starts at 1, whereas
  // add_noise_row also accepts 0.
  FilterCatalogMetadata row = catalog_metadata(FilterCategory::render, false,
                                               {integer("scale", "Scale", 96, 12, 512, Unit::pixels),
                                                integer("detail", "Detail", 6, 1, 8, Unit::none),
                                                integer("contrast", "Contrast", 40, 0, 100, Unit::percent),
                                                integer("seed", "Seed", 1, 1, 9999, Unit::none)});
  // Set afterwards because catalog_metadata takes no colour argument and leaves the flag as it was
  // created.
  row.uses_colors = true;
  return row;
}

FilterCatalogMetadata pixelate_row() {
  // The default of 4 gives the same cell size as pixelate_starter; the minimum of 2 rules out
  // blocks of a single pixel.
  return catalog_metadata(FilterCategory::pixelate, false,
                          {integer("block_size", "Block Size", 4, 2, 200, Unit::pixels)});
}

FilterCatalogMetadata color_halftone_row() {
  // The cell size is in pixels and scales with the resolution, while intensity and contrast are
  // percentages and stay fixed.
  return catalog_metadata(FilterCategory::pixelate, false,
                          {integer("cell_size", "Cell Size", 10, 4, 127, Unit::pixels),
                           integer("intensity", "Intensity", 75, 0, 100, Unit::percent),
                           integer("contrast", "Contrast", 60, 0, 100, Unit::percent)});
}

FilterCatalogMetadata film_grain_row() {
  // Offers no seed, unlike the clouds and noise rows, so the grain pattern cannot be chosen
  // through the parameters.
  return catalog_metadata(FilterCategory::noise, false, {integer("amount", "Amount", 50, 0, 100, Unit::percent)});
}

FilterCatalogMetadata add_noise_row() {
  // The default names one of the options by its id, not by its label, so renaming the id "uniform"
  // means changing it both here and in the list below.
  FilterParameterDefinition distribution = catalog_parameter("distribution", "Distribution", FilterParameterKind::choice,
                                                             std::string("uniform"), Unit::none);
  distribution.options = {{"uniform", "Uniform"}, {"gaussian", "Gaussian"}};
  // The amount may reach 400 percent but suggests up to 100. The largest seed, 999999999, still
  // fits in a signed 32-bit integer.
  return catalog_metadata(
      FilterCategory::noise, false,
      {number_parameter("amount", "Amount", 12.5, 0.1, 400, 0.1, Unit::percent, Role::none, SoftRange{0.1, 100}),
       std::move(distribution),
       catalog_parameter("monochromatic", "Monochromatic", FilterParameterKind::boolean, false, Unit::none),
       integer("seed", "Seed", 1, 0, 999999999, Unit::none)});
}

FilterCatalogMetadata median_row() {
  // The radius is a number with a step of 0.01, whereas the dust and scratches row takes whole
  // pixels up to the same limit of 500.
  return catalog_metadata(FilterCategory::noise, false,
                          {number_parameter("radius", "Radius", 1.0, 1, 500, 0.01, Unit::pixels)});
}

FilterCatalogMetadata dust_and_scratches_row() {
  // The threshold covers the range of an 8-bit difference and has no unit, so only the radius
  // follows the resolution.
  return catalog_metadata(FilterCategory::noise, false,
                          {integer("radius", "Radius", 1, 1, 500, Unit::pixels),
                           integer("threshold", "Threshold", 0, 0, 255, Unit::none)});
}

FilterCatalogMetadata plastic_wrap_row() {
  // None of the three is in pixels, so a change of resolution leaves them as they are. The
  // smoothness in glowing_edges_row does scale, although it has the same id.
  return catalog_metadata(FilterCategory::artistic, false,
                          {integer("highlight_strength", "Highlight Strength", 9, 0, 20, Unit::none),
                           integer("detail", "Detail", 7, 1, 15, Unit::none),
                           integer("smoothness", "Smoothness", 5, 1, 15, Unit::none)});
}

}  // namespace kestro
