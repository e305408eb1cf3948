// Every parameter of every catalogue row, member by member, against the table the catalogue is
// defined by.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "filters/builtin_catalog.h"
#include "filters/filter_catalog.h"

namespace kestro {
namespace {

using Kind = FilterParameterKind;
using Unit = FilterParameterUnit;
using Role = FilterParameterRole;

// NaN marks a numeric column with no value. No real bound can be NaN, so 0 and negative limits
// stay usable as ordinary values. Test for it with std::isnan, as optional_of does: NaN compares
// unequal even to itself, so an == check would never match.
constexpr double kAbsent = NAN;

// One expected parameter. The rows below are filled by position, so the member order here is the
// column order of the table. Six members are plain doubles, and swapping two of them would still
// compile and quietly change what is expected.
struct ParameterRow {
  // Short filter name without the "kestro.filters." prefix. It must match an entry of
  // kBuiltinNames, since the test selects rows by walking that list and a row under another name
  // would not be compared.
  const char* filter;
  // Unique only within its filter: "amount" and "radius" recur across many rows, so a failure is
  // located by filter and id together.
  const char* id;
  const char* label;
  // Compared with localization_key. It does not always follow from the id: emboss's "amount" uses
  // "filterDepth", while the other "amount" rows use "filterAmount".
  const char* key;
  Kind kind;
  // The literal's type has to agree with the kind column: I{...} for integer rows, a double such
  // as 2.0 for number rows, a std::string for the choice and a bool for the boolean.
  FilterParameterValue value;
  // Minimum, maximum and step are set for integer and number rows and are all N for the choice and
  // boolean rows of add_noise.
  double minimum;
  double maximum;
  double step;
  // Also decides the expected scaling, which has no column of its own; changing a unit to or from
  // pixels therefore changes two expectations.
  Unit unit;
  Role role;
  // A narrower range inside the hard one, with both ends set or both N. box_blur's radius, for
  // example, allows 1 to 2000 but has a soft range of 1 to 100.
  double soft_minimum;
  double soft_maximum;
};

// Turns a table number into the form the catalogue stores. NaN becomes an empty optional and
// anything else is wrapped, so a minimum of 0 becomes a present 0.0 and not an absent bound. Two
// empty optionals compare equal, which two NaNs would not, so absent values can go straight
// through EXPECT_EQ.
std::optional<double> optional_of(double v) { return std::isnan(v) ? std::nullopt : std::optional<double>(v); }

using I = std::int64_t;
// One-letter form of kAbsent that keeps the table columns narrow.
const double N = kAbsent;

// Scaling follows resolution exactly for pixel values; gaussian_blur's radius alone accepts
// integers; add_noise's distribution alone has options. Those are checked beside the table.
const std::vector<ParameterRow>& parameter_rows() {
  // Built on the first call and kept until the program ends, so the test may hold pointers to its
  // elements. Rows of one filter must stand in the order in which the catalogue lists its
  // parameters, because the comparison goes by index. The order of the filters among themselves
  // does not matter, as each lookup scans the whole table.
  static const std::vector<ParameterRow> rows = {
      {"invert", "amount", "Amount", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"brightness_contrast", "brightness", "Brightness", "filterBrightness", Kind::integer, I{0}, -100, 100, 1, Unit::none, Role::none, N, N},
      {"brightness_contrast", "contrast", "Contrast", "filterContrast", Kind::integer, I{0}, -100, 100, 1, Unit::percent, Role::none, N, N},
      {"grayscale", "amount", "Amount", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"desaturate", "amount", "Amount", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"auto_tone", "amount", "Amount", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"auto_contrast", "amount", "Amount", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"auto_color", "amount", "Amount", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"soft_glow", "amount", "Glow", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"punchy_color", "amount", "Intensity", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"noir", "amount", "Contrast", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"cinematic_matte", "amount", "Intensity", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"vintage_fade", "amount", "Fade", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"sepia", "amount", "Amount", "filterAmount", Kind::integer, I{100}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"threshold", "threshold", "Threshold", "filterThreshold", Kind::integer, I{128}, 0, 255, 1, Unit::none, Role::none, N, N},
      {"posterize", "levels", "Levels", "filterLevels", Kind::integer, I{4}, 2, 255, 1, Unit::none, Role::none, N, N},
      {"box_blur", "radius", "Radius", "filterRadius", Kind::integer, I{1}, 1, 2000, 1, Unit::pixels, Role::none, 1, 100},
      {"sharpen", "amount", "Amount", "filterAmount", Kind::integer, I{100}, 0, 300, 1, Unit::percent, Role::none, N, N},
      {"unsharp_mask", "amount", "Amount", "filterAmount", Kind::integer, I{150}, 1, 500, 1, Unit::percent, Role::none, N, N},
      {"unsharp_mask", "radius", "Radius", "filterRadius", Kind::number, 2.0, 0.1, 1000, 0.1, Unit::pixels, Role::none, 0.1, 100},
      {"unsharp_mask", "threshold", "Threshold", "filterThreshold", Kind::integer, I{8}, 0, 255, 1, Unit::none, Role::none, N, N},
      {"gaussian_blur", "radius", "Radius", "filterRadius", Kind::number, 2.0, 0.1, 1000, 0.1, Unit::pixels, Role::none, 0.1, 100},
      {"motion_blur", "angle", "Angle", "filterAngle", Kind::integer, I{0}, -360, 360, 1, Unit::degrees, Role::angle, -180, 180},
      {"motion_blur", "distance", "Distance", "filterDistance", Kind::integer, I{12}, 1, 2000, 1, Unit::pixels, Role::none, 1, 64},
      {"radial_blur", "amount", "Amount", "filterAmount", Kind::integer, I{35}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"radial_blur", "samples", "Samples", "filterSamples", Kind::integer, I{16}, 4, 32, 1, Unit::none, Role::none, N, N},
      {"radial_blur", "center_x", "Center X", "filterCenterX", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_x, N, N},
      {"radial_blur", "center_y", "Center Y", "filterCenterY", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_y, N, N},
      {"edge_detect", "strength", "Strength", "filterStrength", Kind::integer, I{100}, 0, 300, 1, Unit::percent, Role::none, N, N},
      {"emboss", "angle", "Angle", "filterAngle", Kind::integer, I{135}, -360, 360, 1, Unit::degrees, Role::angle, -180, 180},
      {"emboss", "height", "Height", "filterHeight", Kind::integer, I{2}, 1, 100, 1, Unit::pixels, Role::none, 1, 24},
      {"emboss", "amount", "Amount", "filterDepth", Kind::integer, I{100}, 0, 500, 1, Unit::percent, Role::none, 0, 300},
      {"glowing_edges", "edge_width", "Edge Width", "filterEdgeWidth", Kind::integer, I{2}, 1, 12, 1, Unit::pixels, Role::none, N, N},
      {"glowing_edges", "brightness", "Brightness", "filterBrightness", Kind::integer, I{140}, 0, 300, 1, Unit::percent, Role::none, N, N},
      {"glowing_edges", "smoothness", "Smoothness", "filterSmoothness", Kind::integer, I{2}, 0, 12, 1, Unit::pixels, Role::none, N, N},
      {"twirl", "angle", "Angle", "filterAngle", Kind::integer, I{180}, -720, 720, 1, Unit::degrees, Role::angle, N, N},
      {"twirl", "radius", "Radius", "filterRadius", Kind::integer, I{100}, 1, 100, 1, Unit::percent, Role::radius, N, N},
      {"twirl", "center_x", "Center X", "filterCenterX", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_x, N, N},
      {"twirl", "center_y", "Center Y", "filterCenterY", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_y, N, N},
      {"wave", "amplitude", "Amplitude", "filterAmplitude", Kind::integer, I{12}, 0, 999, 1, Unit::pixels, Role::amplitude, N, N},
      {"wave", "wavelength", "Wavelength", "filterWavelength", Kind::integer, I{48}, 4, 999, 1, Unit::pixels, Role::wavelength, N, N},
      {"wave", "phase", "Phase", "filterPhase", Kind::integer, I{0}, 0, 360, 1, Unit::degrees, Role::phase, N, N},
      {"pinch_bloat", "amount", "Amount", "filterAmount", Kind::integer, I{35}, -100, 100, 1, Unit::percent, Role::none, N, N},
      {"pinch_bloat", "radius", "Radius", "filterRadius", Kind::integer, I{100}, 1, 100, 1, Unit::percent, Role::radius, N, N},
      {"pinch_bloat", "center_x", "Center X", "filterCenterX", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_x, N, N},
      {"pinch_bloat", "center_y", "Center Y", "filterCenterY", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_y, N, N},
      {"clouds", "scale", "Scale", "filterScale", Kind::integer, I{96}, 12, 512, 1, Unit::pixels, Role::none, N, N},
      {"clouds", "detail", "Detail", "filterDetail", Kind::integer, I{6}, 1, 8, 1, Unit::none, Role::none, N, N},
      {"clouds", "contrast", "Contrast", "filterContrast", Kind::integer, I{40}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"clouds", "seed", "Seed", "filterSeed", Kind::integer, I{1}, 1, 9999, 1, Unit::none, Role::none, N, N},
      {"pixelate", "block_size", "Block Size", "filterBlockSize", Kind::integer, I{4}, 2, 200, 1, Unit::pixels, Role::none, N, N},
      {"color_halftone", "cell_size", "Cell Size", "filterCellSize", Kind::integer, I{10}, 4, 127, 1, Unit::pixels, Role::none, N, N},
      {"color_halftone", "intensity", "Intensity", "filterIntensity", Kind::integer, I{75}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"color_halftone", "contrast", "Contrast", "filterContrast", Kind::integer, I{60}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"film_grain", "amount", "Amount", "filterAmount", Kind::integer, I{50}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"add_noise", "amount", "Amount", "filterAmount", Kind::number, 12.5, 0.1, 400, 0.1, Unit::percent, Role::none, 0.1, 100},
      {"add_noise", "distribution", "Distribution", "filterDistribution", Kind::choice, std::string("uniform"), N, N, N, Unit::none, Role::none, N, N},
      {"add_noise", "monochromatic", "Monochromatic", "filterMonochromatic", Kind::boolean, false, N, N, N, Unit::none, Role::none, N, N},
      {"add_noise", "seed", "Seed", "filterSeed", Kind::integer, I{1}, 0, 999999999, 1, Unit::none, Role::none, N, N},
      {"vignette", "strength", "Strength", "filterStrength", Kind::integer, I{55}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"vignette", "center_x", "Center X", "filterCenterX", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_x, N, N},
      {"vignette", "center_y", "Center Y", "filterCenterY", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_y, N, N},
      {"high_pass", "radius", "Radius", "filterRadius", Kind::number, 10.0, 0.1, 1000, 0.1, Unit::pixels, Role::none, 0.1, 100},
      {"median", "radius", "Radius", "filterRadius", Kind::number, 1.0, 1, 500, 0.01, Unit::pixels, Role::none, N, N},
      {"dust_and_scratches", "radius", "Radius", "filterRadius", Kind::integer, I{1}, 1, 500, 1, Unit::pixels, Role::none, N, N},
      {"dust_and_scratches", "threshold", "Threshold", "filterThreshold", Kind::integer, I{0}, 0, 255, 1, Unit::none, Role::none, N, N},
      {"surface_blur", "radius", "Radius", "filterRadius", Kind::number, 5.0, 1, 100, 0.01, Unit::pixels, Role::none, 1, 25},
      {"surface_blur", "threshold", "Threshold", "filterThreshold", Kind::integer, I{15}, 2, 255, 1, Unit::none, Role::none, N, N},
      {"lens_blur", "radius", "Radius", "filterRadius", Kind::number, 15.0, 0, 100, 0.1, Unit::pixels, Role::none, 0, 50},
      {"lens_blur", "blades", "Blades", "filterBlades", Kind::integer, I{6}, 3, 8, 1, Unit::none, Role::none, N, N},
      {"lens_blur", "blade_curvature", "Blade Curvature", "filterBladeCurvature", Kind::integer, I{50}, 0, 100, 1, Unit::percent, Role::none, N, N},
      {"lens_blur", "rotation", "Rotation", "filterRotation", Kind::integer, I{0}, -180, 180, 1, Unit::degrees, Role::angle, N, N},
      {"iris_blur", "blur", "Blur", "filterBlur", Kind::number, 15.0, 0, 500, 0.1, Unit::pixels, Role::none, 0, 50},
      {"iris_blur", "center_x", "Center X", "filterCenterX", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_x, N, N},
      {"iris_blur", "center_y", "Center Y", "filterCenterY", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_y, N, N},
      {"iris_blur", "angle", "Angle", "filterAngle", Kind::integer, I{0}, -180, 180, 1, Unit::degrees, Role::angle, N, N},
      {"iris_blur", "iris_width", "Iris Width", "filterIrisWidth", Kind::number, 50.0, 1, 200, 0.1, Unit::percent, Role::iris_width, N, N},
      {"iris_blur", "iris_height", "Iris Height", "filterIrisHeight", Kind::number, 40.0, 1, 200, 0.1, Unit::percent, Role::iris_height, N, N},
      {"iris_blur", "focus", "Focus", "filterFocus", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::none, N, N},
      {"tilt_shift_blur", "blur", "Blur", "filterBlur", Kind::number, 15.0, 0, 500, 0.1, Unit::pixels, Role::none, 0, 50},
      {"tilt_shift_blur", "center_x", "Center X", "filterCenterX", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_x, N, N},
      {"tilt_shift_blur", "center_y", "Center Y", "filterCenterY", Kind::number, 50.0, 0, 100, 0.1, Unit::percent, Role::center_y, N, N},
      {"tilt_shift_blur", "angle", "Angle", "filterAngle", Kind::integer, I{0}, -180, 180, 1, Unit::degrees, Role::angle, N, N},
      {"tilt_shift_blur", "focus_half_width", "Focus Half-Width", "filterFocusHalfWidth", Kind::number, 10.0, 0, 100, 0.1, Unit::percent, Role::focus_half_width, N, N},
      {"tilt_shift_blur", "transition_width", "Transition Width", "filterTransitionWidth", Kind::number, 20.0, 0, 100, 0.1, Unit::percent, Role::transition_width, N, N},
      {"plastic_wrap", "highlight_strength", "Highlight Strength", "filterHighlightStrength", Kind::integer, I{9}, 0, 20, 1, Unit::none, Role::none, N, N},
      {"plastic_wrap", "detail", "Detail", "filterDetail", Kind::integer, I{7}, 1, 15, 1, Unit::none, Role::none, N, N},
      {"plastic_wrap", "smoothness", "Smoothness", "filterSmoothness", Kind::integer, I{5}, 1, 15, 1, Unit::none, Role::none, N, N},
  };
  return rows;
}

// The filters both tests walk. The first test uses the names to pick rows from the parameter
// table; the second pairs them by position with its own array, so inserting or moving a name here
// means doing the same there. A new filter belongs in this list as well as in both tables.
const char* const kBuiltinNames[] = {
    "invert", "brightness_contrast", "grayscale", "desaturate", "auto_tone", "auto_contrast", "auto_color",
    "soft_glow", "punchy_color", "noir", "cinematic_matte", "vintage_fade", "sepia", "threshold", "posterize",
    "box_blur", "sharpen", "unsharp_mask", "gaussian_blur", "motion_blur", "radial_blur", "edge_detect", "emboss",
    "glowing_edges", "twirl", "wave", "pinch_bloat", "clouds", "pixelate", "color_halftone", "film_grain",
    "add_noise", "vignette", "high_pass", "median", "dust_and_scratches", "surface_blur", "lens_blur",
    "iris_blur", "tilt_shift_blur", "plastic_wrap"};

// For each name, gathers the expected rows in table order and compares them by index with the
// catalogue's parameters. unsharp_mask, for example, gathers amount, radius and threshold, so the
// catalogue must hold those three, in that order, and nothing more. A missing, extra or reordered
// parameter fails.
TEST(CatalogParameterTable, EveryRowHoldsExactlyTheDefinedParameters) {
  for (const char* name : kBuiltinNames) {
    SCOPED_TRACE(name);
    // The catalogue is looked up by full identifier, so "invert" is requested as
    // "kestro.filters.invert".
    const FilterCatalogMetadata row = builtin_filter_catalog(std::string("kestro.filters.") + name);
    std::vector<const ParameterRow*> expected;
    for (const ParameterRow& p : parameter_rows()) {
      // The std::string makes == compare characters; two const char* operands would compare
      // addresses. Storing &p is valid because the table is static and const, so its elements
      // never move.
      if (std::string(p.filter) == name) expected.push_back(&p);
    }
    // An ASSERT, because the loop below indexes row.parameters up to expected.size() and a shorter
    // list would be read past its end. A mismatch ends the whole test, so the filters after this
    // one are not compared in that run.
    ASSERT_EQ(row.parameters.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const ParameterRow& want = *expected[i];
      const FilterParameterDefinition& got = row.parameters[i];
      // Nested inside the filter's trace, so a failure reports both names, such as "twirl" and
      // "radius".
      SCOPED_TRACE(want.id);
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ(got.label, want.label);
      EXPECT_EQ(got.localization_key, want.key);
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.default_value, want.value);
      // An absent bound and a bound of 0 are different expectations: threshold's minimum must be
      // present and equal 0, while the one for monochromatic must be empty.
      EXPECT_EQ(got.minimum, optional_of(want.minimum));
      EXPECT_EQ(got.maximum, optional_of(want.maximum));
      // Compared exactly, with no tolerance. A step of 0.1 must be the same double as the literal
      // in the table; a value that had passed through float would differ.
      EXPECT_EQ(got.step, optional_of(want.step));
      EXPECT_EQ(got.unit, want.unit);
      // Derived from the unit and not listed in the table. box_blur's radius is in pixels and must
      // scale with resolution, while twirl's radius is a percentage and must stay fixed.
      EXPECT_EQ(got.scaling, want.unit == Unit::pixels ? FilterParameterScaling::with_resolution : FilterParameterScaling::fixed);
      EXPECT_EQ(got.role, want.role);
      EXPECT_EQ(got.soft_minimum, optional_of(want.soft_minimum));
      EXPECT_EQ(got.soft_maximum, optional_of(want.soft_maximum));
      // Checking the filter name is enough to single out the radius, because gaussian_blur has
      // only that one parameter. Every other parameter must have the flag off, including the
      // number-kind radius of unsharp_mask and high_pass.
      EXPECT_EQ(got.accepts_integer, std::string(name) == "gaussian_blur");
      // Reached only for add_noise's distribution, the one choice row in the table. A second
      // choice parameter with other options would need its own expectations here.
      if (got.kind == Kind::choice) {
        // An ASSERT, since the next lines read options[0] and options[1]. The order is part of the
        // expectation: "uniform", which is also the default, comes first.
        ASSERT_EQ(got.options.size(), 2u);
        EXPECT_EQ(got.options[0].value, "uniform");
        EXPECT_EQ(got.options[0].label, "Uniform");
        EXPECT_EQ(got.options[1].value, "gaussian");
        EXPECT_EQ(got.options[1].label, "Gaussian");
      } else {
        // Integer, number and boolean parameters must carry no options at all.
        EXPECT_TRUE(got.options.empty());
      }
    }
  }
}

// Category, flags and which rules each row carries, row by row.
TEST(CatalogParameterTable, EveryRowsCategoryFlagsAndRules) {
  using C = FilterCategory;
  // What is expected of a filter apart from its parameters. The two flags say whether an output
  // margin rule and a translation invariant support rule are present, not what they return.
  struct Row {
    C category;
    bool margin;
    bool support;
  };
  // Runs parallel to kBuiltinNames, entry by entry. Index 15, for example, is {blur, true, true}
  // and belongs to box_blur; index 20 is {blur, true, false} and belongs to radial_blur.
  const Row rows[] = {
      {C::adjustment, false, false}, {C::adjustment, false, false}, {C::adjustment, false, false},
      {C::adjustment, false, false}, {C::adjustment, false, false}, {C::adjustment, false, false},
      {C::adjustment, false, false}, {C::color_look, false, false}, {C::color_look, false, false},
      {C::color_look, false, false}, {C::color_look, false, false}, {C::color_look, false, false},
      {C::color_look, false, false}, {C::adjustment, false, false}, {C::adjustment, false, false},
      {C::blur, true, true},         {C::sharpen, false, true},     {C::sharpen, false, true},
      {C::blur, true, true},         {C::blur, true, true},         {C::blur, true, false},
      {C::stylize, false, true},     {C::stylize, false, false},    {C::stylize, false, false},
      {C::distort, false, false},    {C::distort, false, false},    {C::distort, false, false},
      {C::render, false, false},     {C::pixelate, false, false},   {C::pixelate, false, false},
      {C::noise, false, false},      {C::noise, false, false},      {C::color_look, false, false},
      {C::sharpen, false, true},     {C::noise, false, false},      {C::noise, false, false},
      {C::blur, true, false},        {C::blur, true, false},        {C::blur, true, false},
      {C::blur, true, false},        {C::artistic, false, false},
  };
  // Stops the build when the lengths differ, since the loop uses one index for both arrays and
  // could otherwise run past kBuiltinNames or leave its last names out. It compares counts only:
  // two swapped entries still compile and show up as failures at run time, if their values differ.
  static_assert(std::size(rows) == std::size(kBuiltinNames));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(kBuiltinNames[i]);
    const FilterCatalogMetadata row = builtin_filter_catalog(std::string("kestro.filters.") + kBuiltinNames[i]);
    EXPECT_EQ(row.category, rows[i].category);
    // The adjustment flag must agree with the category, so it needs no column. It is true for
    // invert and posterize and false for noir, whose category is color_look.
    EXPECT_EQ(row.adjustment, rows[i].category == C::adjustment);
    // clouds is the only filter here expected to use colours.
    EXPECT_EQ(row.uses_colors, std::string(kBuiltinNames[i]) == "clouds");
    // The same version is expected of every filter, so raising one of them means giving this check
    // an exception or a column.
    EXPECT_EQ(row.version, 1);
    EXPECT_TRUE(row.execute);
    // The cast reduces the rule to whether one is set, which is the form the table holds.
    EXPECT_EQ(static_cast<bool>(row.output_margin), rows[i].margin);
    // Neither rule implies the other: sharpen and high_pass have a support but no margin, while
    // radial_blur and lens_blur have a margin but no support.
    EXPECT_EQ(static_cast<bool>(row.translation_invariant_support), rows[i].support);
  }
}

}  // namespace
}  // namespace kestro
