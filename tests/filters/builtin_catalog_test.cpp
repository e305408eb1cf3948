// The rows of the built-in catalogue and the exactness of its lookup.
#include "filters/builtin_catalog.h"

#include <gtest/gtest.h>

#include "filters/builtin_filters.h"
#include "filters/filter_registry.h"

namespace kestro {
namespace {

using Values = FilterParameterMap;
using I = std::int64_t;

// Each expected map is compared whole, so a missing, extra or renamed parameter fails as surely as
// a wrong value. Number types are deliberate: box_blur's radius is the integer I{1}, while
// median's is the real 1.0.
TEST(BuiltinCatalog, DefaultInvocationsHoldEachRowsParameters) {
  FilterRegistry registry;
  register_builtin_filters(registry);
  struct Case {
    const char* name;
    Values defaults;
  };
  const Values amount100 = {{"amount", I{100}}};
  const Values centre = {{"center_x", 50.0}, {"center_y", 50.0}};
  // Takes the map by value and returns the extended copy. insert keeps an entry that already
  // exists, so a row that spelled out its own center_x would win over the shared 50.0.
  const auto with_centre = [&](Values values) {
    values.insert(centre.begin(), centre.end());
    return values;
  };
  // The order of these rows does not matter, since each is looked up by its identifier.
  const Case cases[] = {
      {"invert", amount100},
      {"brightness_contrast", {{"brightness", I{0}}, {"contrast", I{0}}}},
      {"grayscale", amount100},
      {"desaturate", amount100},
      {"auto_tone", amount100},
      {"auto_contrast", amount100},
      {"auto_color", amount100},
      {"soft_glow", amount100},
      {"punchy_color", amount100},
      {"noir", amount100},
      {"cinematic_matte", amount100},
      {"vintage_fade", amount100},
      {"sepia", amount100},
      {"threshold", {{"threshold", I{128}}}},
      {"posterize", {{"levels", I{4}}}},
      {"box_blur", {{"radius", I{1}}}},
      {"sharpen", amount100},
      {"unsharp_mask", {{"amount", I{150}}, {"radius", 2.0}, {"threshold", I{8}}}},
      {"gaussian_blur", {{"radius", 2.0}}},
      {"motion_blur", {{"angle", I{0}}, {"distance", I{12}}}},
      {"radial_blur", with_centre({{"amount", I{35}}, {"samples", I{16}}})},
      {"edge_detect", {{"strength", I{100}}}},
      {"emboss", {{"angle", I{135}}, {"height", I{2}}, {"amount", I{100}}}},
      {"glowing_edges", {{"edge_width", I{2}}, {"brightness", I{140}}, {"smoothness", I{2}}}},
      {"twirl", with_centre({{"angle", I{180}}, {"radius", I{100}}})},
      {"wave", {{"amplitude", I{12}}, {"wavelength", I{48}}, {"phase", I{0}}}},
      {"pinch_bloat", with_centre({{"amount", I{35}}, {"radius", I{100}}})},
      {"clouds", {{"scale", I{96}}, {"detail", I{6}}, {"contrast", I{40}}, {"seed", I{1}}}},
      {"pixelate", {{"block_size", I{4}}}},
      {"color_halftone", {{"cell_size", I{10}}, {"intensity", I{75}}, {"contrast", I{60}}}},
      {"film_grain", {{"amount", I{50}}}},
      {"add_noise", {{"amount", 12.5}, {"distribution", std::string("uniform")}, {"monochromatic", false}, {"seed", I{1}}}},
      {"vignette", with_centre({{"strength", I{55}}})},
      {"high_pass", {{"radius", 10.0}}},
      {"median", {{"radius", 1.0}}},
      {"dust_and_scratches", {{"radius", I{1}}, {"threshold", I{0}}}},
      {"surface_blur", {{"radius", 5.0}, {"threshold", I{15}}}},
      {"lens_blur", {{"radius", 15.0}, {"blades", I{6}}, {"blade_curvature", I{50}}, {"rotation", I{0}}}},
      {"iris_blur", with_centre({{"blur", 15.0}, {"angle", I{0}}, {"iris_width", 50.0}, {"iris_height", 40.0}, {"focus", 50.0}})},
      {"tilt_shift_blur", with_centre({{"blur", 15.0}, {"angle", I{0}}, {"focus_half_width", 10.0}, {"transition_width", 20.0}})},
      {"plastic_wrap", {{"highlight_strength", I{9}}, {"detail", I{7}}, {"smoothness", I{5}}}},
  };
  // The loop below visits only the names listed here, so this count is what catches a filter that
  // was registered without gaining a row in the table. It has to stay an assertion about both
  // lists: when a filter is added, its defaults belong above.
  ASSERT_EQ(std::size(cases), registry.filters().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::string("kestro.filters.") + c.name;
    // The two colours handed in do not show up among the expected parameters, not even for clouds,
    // the one filter whose row says that it uses colours.
    EXPECT_EQ(registry.default_invocation(id, {}, {255, 255, 255}).parameters, c.defaults);
    // Reads the row straight from the catalogue rather than from the registry, so the checks below
    // apply to the catalogue's own data.
    const FilterCatalogMetadata row = builtin_filter_catalog(id);
    EXPECT_EQ(row.version, 1);
    // The flag and the category state the same fact twice; comparing them as booleans catches a
    // disagreement in either direction.
    EXPECT_EQ(row.adjustment, row.category == FilterCategory::adjustment);
    EXPECT_EQ(row.uses_colors, std::string(c.name) == "clouds");
    for (const FilterParameterDefinition& p : row.parameters) {
      SCOPED_TRACE(p.id);
      // Comparing two booleans makes this an "if and only if": a parameter measured in pixels must
      // scale with the resolution, and one in another unit must not.
      EXPECT_EQ(p.scaling == FilterParameterScaling::with_resolution, p.unit == FilterParameterUnit::pixels);
      // Gaussian Blur's radius is a real number that may also be given as an integer; the executor
      // tests rely on this when they pass it std::int64_t{3}.
      EXPECT_EQ(p.accepts_integer, std::string(c.name) == "gaussian_blur");
      // Integer and real parameters must carry a minimum, a maximum and a step. Other kinds, such
      // as a choice or a switch, must carry none of the three, so code may take the presence of
      // bounds as a sign of a numeric parameter.
      const bool bounded = p.kind == FilterParameterKind::integer || p.kind == FilterParameterKind::number;
      EXPECT_EQ(p.minimum.has_value(), bounded);
      EXPECT_EQ(p.maximum.has_value(), bounded);
      EXPECT_EQ(p.step.has_value(), bounded);
      // Soft bounds are optional but come as a pair, which lets the block below test one and
      // dereference both.
      EXPECT_EQ(p.soft_minimum.has_value(), p.soft_maximum.has_value());
      if (p.soft_minimum) {
        EXPECT_LE(*p.minimum, *p.soft_minimum);
        // Strict, unlike its neighbours: a soft range may touch the hard limits but must not
        // shrink to a single value.
        EXPECT_LT(*p.soft_minimum, *p.soft_maximum);
        EXPECT_LE(*p.soft_maximum, *p.maximum);
      }
    }
  }
}

TEST(BuiltinCatalog, RowsCarryTheirCategoriesAndRulesAndLookupIsExact) {
  using C = FilterCategory;
  // The two flags record whether the row has a function for the output margin and one for
  // translation-invariant support; what those functions return is not compared here.
  struct Case {
    const char* id;
    FilterCategory category;
    bool margin;
    bool support;
  };
  // In this table the blur rows are the ones with an output margin, while support also appears on
  // sharpen and stylize rows and is absent from several blurs, so neither flag can be derived from
  // the other. The entries with category none are near misses: a capital letter, a trailing space,
  // the bare prefix and one wrong letter.
  const Case cases[] = {
      {"kestro.filters.invert", C::adjustment, false, false},
      {"kestro.filters.posterize", C::adjustment, false, false},
      {"kestro.filters.soft_glow", C::color_look, false, false},
      {"kestro.filters.vignette", C::color_look, false, false},
      {"kestro.filters.box_blur", C::blur, true, true},
      {"kestro.filters.sharpen", C::sharpen, false, true},
      {"kestro.filters.unsharp_mask", C::sharpen, false, true},
      {"kestro.filters.gaussian_blur", C::blur, true, true},
      {"kestro.filters.motion_blur", C::blur, true, true},
      {"kestro.filters.radial_blur", C::blur, true, false},
      {"kestro.filters.high_pass", C::sharpen, false, true},
      {"kestro.filters.surface_blur", C::blur, true, false},
      {"kestro.filters.lens_blur", C::blur, true, false},
      {"kestro.filters.iris_blur", C::blur, true, false},
      {"kestro.filters.tilt_shift_blur", C::blur, true, false},
      {"kestro.filters.edge_detect", C::stylize, false, true},
      {"kestro.filters.emboss", C::stylize, false, false},
      {"kestro.filters.glowing_edges", C::stylize, false, false},
      {"kestro.filters.twirl", C::distort, false, false},
      {"kestro.filters.pinch_bloat", C::distort, false, false},
      {"kestro.filters.clouds", C::render, false, false},
      {"kestro.filters.pixelate", C::pixelate, false, false},
      {"kestro.filters.color_halftone", C::pixelate, false, false},
      {"kestro.filters.film_grain", C::noise, false, false},
      {"kestro.filters.add_noise", C::noise, false, false},
      {"kestro.filters.median", C::noise, false, false},
      {"kestro.filters.dust_and_scratches", C::noise, false, false},
      {"kestro.filters.plastic_wrap", C::artistic, false, false},
      {"kestro.filters.Invert", C::none, false, false},
      {"kestro.filters.invert ", C::none, false, false},
      {"kestro.filters.", C::none, false, false},
      {"kestro.filters.mediam", C::none, false, false},
      {"", C::none, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const FilterCatalogMetadata row = builtin_filter_catalog(c.id);
    EXPECT_EQ(row.category, c.category);
    // A failed lookup does not throw. It returns a row with category none and no executor, so
    // callers can test either of the two.
    EXPECT_EQ(static_cast<bool>(row.execute), c.category != C::none);
    EXPECT_EQ(static_cast<bool>(row.output_margin), c.margin);
    EXPECT_EQ(static_cast<bool>(row.translation_invariant_support), c.support);
  }
  const FilterCatalogMetadata noise = builtin_filter_catalog("kestro.filters.add_noise");
  // Stops the test here if the count is wrong, because the next lines index into the list.
  ASSERT_EQ(noise.parameters.size(), 4u);
  EXPECT_EQ(noise.parameters[1].options.size(), 2u);
  // Pins the position as well as the spelling: the second option of the second parameter.
  EXPECT_EQ(noise.parameters[1].options[1].value, "gaussian");
  const FilterCatalogMetadata emboss = builtin_filter_catalog("kestro.filters.emboss");
  // Localization keys are checked by position, so reordering a row's parameters breaks these lines
  // even when the keys themselves are unchanged.
  EXPECT_EQ(emboss.parameters[2].localization_key, "filterDepth");
  EXPECT_EQ(builtin_filter_catalog("kestro.filters.tilt_shift_blur").parameters[4].localization_key,
            "filterFocusHalfWidth");
  EXPECT_EQ(builtin_filter_catalog("kestro.filters.soft_glow").parameters[0].label, "Glow");
  // The aperture rule keeps its lens flag in each row: a value of 500 reaches 119 on Lens Blur
  // (its radius stops at 100) and 588 on Iris Blur.
  FilterRegistry registry;
  register_builtin_filters(registry);
  FilterInvocation lens = registry.default_invocation("kestro.filters.lens_blur", {}, {});
  // Writing into the map directly leaves the 500 unclamped in the invocation, so any limiting has
  // to happen inside output_margin.
  lens.parameters["radius"] = 500.0;
  FilterInvocation iris = registry.default_invocation("kestro.filters.iris_blur", {}, {});
  iris.parameters["blur"] = 500.0;
  // Both results are far larger than the 10 x 10 passed in, so the margin is not capped by those
  // numbers.
  EXPECT_EQ(registry.output_margin(lens, 10, 10), 119);
  EXPECT_EQ(registry.output_margin(iris, 10, 10), 588);
}

}  // namespace
}  // namespace kestro
