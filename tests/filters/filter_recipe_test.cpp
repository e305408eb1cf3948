// Recipes: validity, the opacity and blend-mode mix, resolution scaling and checked unions.
#include "filters/filter_recipe.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/filter_registry.h"
#include "filters/filter_test_support.h"

namespace kestro {
namespace {

// Builds an entry with the filter's default parameters, a black foreground and a white background.
// The defaults describe an active entry that replaces its input fully.
FilterRecipeEntry recipe_entry(const std::string& name, double opacity = 1.0, BlendMode mode = BlendMode::normal,
                        bool enabled = true) {
  return {test::builtin_registry().default_invocation("kestro.filters." + name, {}, {255, 255, 255}), enabled, opacity, mode};
}

// A uniform 2 by 2 image, so one mixed value describes the whole result.
PixelBuffer grey(std::uint8_t v, std::uint8_t a = 255) {
  return test::rgba_image(2, 2, [=](int, int) -> std::array<std::uint8_t, 4> { return {v, v, v, a}; });
}

// Support is judged for the recipe as a whole, and an entry that is switched off still has to be
// valid. The scale, support and apply calls must agree with that judgement.
TEST(FilterRecipe, UnsupportedEntriesEvenWhenDisabled) {
  const FilterRecipe empty;
  EXPECT_TRUE(test::builtin_registry().supports(empty));
  struct Case {
    const char* name;
    FilterRecipeEntry entry;
  };
  // The identifier is replaced after the entry is built because default_invocation throws for a
  // filter it does not know.
  FilterRecipeEntry unknown = recipe_entry("invert");
  unknown.invocation.filter_id = "kestro.filters.nothing";
  const Case cases[] = {
      {"opacity NaN", recipe_entry("invert", std::nan(""), BlendMode::normal, false)},
      {"opacity 1.5", recipe_entry("invert", 1.5, BlendMode::normal, false)},
      {"opacity below 0", recipe_entry("invert", -0.1)},
      {"pass through", recipe_entry("invert", 1, BlendMode::passThrough, false)},
      {"dissolve", recipe_entry("invert", 1, BlendMode::dissolve, false)},
      {"unknown filter", unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The valid sepia entry comes first on purpose. If entries were checked one by one while
    // running, sepia would already have changed the buffer when the bad entry was met; the byte
    // comparison below shows that validation comes before any pixel work.
    const FilterRecipe recipe{{recipe_entry("sepia"), c.entry}};
    EXPECT_FALSE(test::builtin_registry().supports(recipe));
    EXPECT_FALSE(test::builtin_registry().scale(recipe, 2.0).has_value());
    EXPECT_FALSE(test::builtin_registry().translation_invariant_support(recipe).has_value());
    PixelBuffer buffer = grey(100);
    try {
      test::builtin_registry().apply(recipe, buffer, nullptr);
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Unsupported filter recipe");
    }
    EXPECT_EQ(test::bytes(buffer), test::bytes(grey(100)));
  }
  // A recipe whose only entry is disabled applies nothing and reports nothing.
  PixelBuffer buffer = grey(100);
  // The recorder would collect even a single closing report, so an empty list proves that an
  // inactive recipe stays silent.
  test::ProgressRecorder recorder;
  test::builtin_registry().apply(FilterRecipe{{recipe_entry("invert", 1, BlendMode::normal, false)}}, buffer, &recorder.progress);
  EXPECT_EQ(test::bytes(buffer), test::bytes(grey(100)));
  EXPECT_TRUE(recorder.reports.empty());
}

TEST(FilterRecipe, OpacityAndBlendModeMix) {
  struct Case {
    const char* name;
    FilterRecipeEntry entry;
    PixelBuffer input;
    std::vector<std::uint8_t> expected;
  };
  // In the first case the uneven weights decide the rounding: (32768 * 100 + 32767 * 155) / 65535
  // is just under 127.5 and gives 127, where two equal halves would round to 128. Multiply
  // computes 100 * 155 / 255 = 60.78, cut to 60. In the last case both alphas are 0, so the total
  // weight is 0 and the mix must not divide by it.
  const Case cases[] = {
      // Opacity 0.5 weighs the filtered 32768 and the base 32767 of 65535: 155 inverted to 100.
      {"half inverted", recipe_entry("invert", 0.5), grey(155), test::bytes(grey(127))},
      // Multiply at full opacity goes through the mix with the whole weight: the blended colour
      // of 100 over 155, which the blend modes truncate to 60.
      {"multiply", recipe_entry("invert", 1.0, BlendMode::multiply), grey(155), test::bytes(grey(60))},
      // Two fully transparent pixels mix to colour 0, alpha 0.
      {"transparent", recipe_entry("invert", 0.5, BlendMode::screen), grey(155, 0), test::bytes(grey(0, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer buffer = c.input;
    test::builtin_registry().apply(FilterRecipe{{c.entry}}, buffer, nullptr);
    EXPECT_EQ(test::bytes(buffer), c.expected);
  }
  // Two active entries report as two phases.
  PixelBuffer buffer = test::pattern_image(6, 5);
  test::ProgressRecorder recorder;
  // Sepia has opacity 0 and counts as inactive although it is enabled, so it gets no phase. The
  // two others share a range of 2 * 1000, and the last report must reach its end.
  test::builtin_registry().apply(FilterRecipe{{recipe_entry("invert"), recipe_entry("sharpen", 0.3), recipe_entry("sepia", 0.0)}}, buffer, &recorder.progress);
  EXPECT_EQ(recorder.reports.back(), (std::tuple<int, int, int>{2000, 2000, 2}));
}

// Scaling multiplies the parameters that depend on resolution, then brings the results back into
// the range of their definitions. Integer parameters stay integers, since the variant comparison
// also checks the type held.
TEST(FilterRecipe, ScalingFollowsResolution) {
  FilterInvocation lens = test::builtin_registry().default_invocation("kestro.filters.lens_blur", {}, {});
  lens.parameters["radius"] = 60.0;
  // 60 * 2 = 120 lies above the permitted radius, so the scaled value stops at 100 and the
  // invocation remains valid.
  const std::optional<FilterInvocation> doubled = test::builtin_registry().scale(lens, 2.0);
  ASSERT_TRUE(doubled.has_value());
  EXPECT_EQ(doubled->parameters.at("radius"), FilterParameterValue{100.0});  // clamped to the maximum
  EXPECT_EQ(doubled->parameters.at("rotation"), FilterParameterValue{std::int64_t{0}});
  const FilterInvocation wave = test::builtin_registry().default_invocation("kestro.filters.wave", {}, {});
  const std::optional<FilterInvocation> half = test::builtin_registry().scale(wave, 0.5);
  EXPECT_EQ(half->parameters.at("amplitude"), FilterParameterValue{std::int64_t{6}});
  EXPECT_EQ(half->parameters.at("wavelength"), FilterParameterValue{std::int64_t{24}});
  EXPECT_EQ(half->parameters.at("phase"), FilterParameterValue{std::int64_t{0}});
  // A minute factor takes the wavelength to practically 0, and the lower limit of 4 catches it.
  const std::optional<FilterInvocation> tiny = test::builtin_registry().scale(wave, 1e-300);
  EXPECT_EQ(tiny->parameters.at("wavelength"), FilterParameterValue{std::int64_t{4}});
  // A factor must be finite and above 0; anything else gives an empty result, not an exception.
  for (const double factor : {0.0, -1.0, static_cast<double>(INFINITY), std::nan("")}) EXPECT_FALSE(test::builtin_registry().scale(wave, factor)) << factor;
  // The entry is disabled and still scaled, so it has the right size if it is switched on later.
  // Its flag and blend mode are carried over unchanged.
  const std::optional<FilterRecipe> recipe =
      test::builtin_registry().scale(FilterRecipe{{recipe_entry("box_blur", 0.5, BlendMode::screen, false)}}, 3.0);
  ASSERT_TRUE(recipe.has_value());
  EXPECT_EQ(recipe->entries[0].invocation.parameters.at("radius"), FilterParameterValue{std::int64_t{3}});
  EXPECT_FALSE(recipe->entries[0].enabled);
  EXPECT_EQ(recipe->entries[0].blend_mode, BlendMode::screen);
}

// The union spans the lowest and highest edges of both rectangles, but a rectangle with no area
// adds nothing: the first one has width 0, so its origin does not pull the result to 0, 0. In the
// second case x runs from -5 to 3 and y from -1 to 5, which gives a size of 8 by 6.
TEST(FilterRecipe, CheckedUnionBounds) {
  EXPECT_EQ(checked_union_bounds({0, 0, 0, 5}, {3, 4, 2, 2}, "m"), (Rect{3, 4, 2, 2}));
  EXPECT_EQ(checked_union_bounds({-5, 2, 3, 3}, {1, -1, 2, 2}, "m"), (Rect{-5, -1, 8, 6}));
  try {
    // The right edge of the second rectangle is 2147483640 + 10, past the largest int of
    // 2147483647. The caller's text becomes the message of the exception.
    checked_union_bounds({2147483600, 0, 40, 1}, {2147483640, 0, 10, 1}, "too far");
    FAIL();
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "too far");
  }
  // Here both outer edges fit an int, but the distance between them is about 4.29 billion, so the
  // width has to be checked separately.
  EXPECT_THROW(checked_union_bounds({-2147483647, 0, 10, 1}, {2147483000, 0, 10, 1}, "wide"), std::overflow_error);
}

}  // namespace
}  // namespace kestro
