// The rows of the built-in catalogue and the exactness of its lookup.
#include "filters/builtin_catalog.h"

#include <gtest/gtest.h>

#include "filters/builtin_filters.h"
#include "filters/filter_registry.h"

namespace kestro {
namespace {

TEST(BuiltinCatalog, DefaultInvocationsHoldEachRowsParameters) {
  FilterRegistry registry;
  register_builtin_filters(registry);
  using Values = FilterParameterMap;
  struct Case {
    const char* name;
    Values defaults;
  };
  const Case cases[] = {
      {"invert", {{"amount", std::int64_t{100}}}},
      {"desaturate", {{"amount", std::int64_t{100}}}},
      {"sepia", {{"amount", std::int64_t{100}}}},
      {"box_blur", {{"radius", std::int64_t{1}}}},
      {"sharpen", {{"amount", std::int64_t{100}}}},
      {"unsharp_mask", {{"amount", std::int64_t{150}}, {"radius", 2.0}, {"threshold", std::int64_t{8}}}},
      {"gaussian_blur", {{"radius", 2.0}}},
      {"motion_blur", {{"angle", std::int64_t{0}}, {"distance", std::int64_t{12}}}},
      {"add_noise",
       {{"amount", 12.5}, {"distribution", std::string("uniform")}, {"monochromatic", false}, {"seed", std::int64_t{1}}}},
      {"high_pass", {{"radius", 10.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::string("kestro.filters.") + c.name;
    EXPECT_EQ(registry.default_invocation(id, {}, {255, 255, 255}).parameters, c.defaults);
    const FilterCatalogMetadata row = builtin_filter_catalog(id);
    EXPECT_EQ(row.version, 1);
    EXPECT_EQ(row.adjustment, row.category == FilterCategory::adjustment);
    EXPECT_FALSE(row.uses_colors);
    for (const FilterParameterDefinition& p : row.parameters) {
      EXPECT_EQ(p.scaling == FilterParameterScaling::with_resolution, p.unit == FilterParameterUnit::pixels) << p.id;
      EXPECT_EQ(p.accepts_integer, std::string(c.name) == "gaussian_blur") << p.id;
      const bool bounded = p.kind == FilterParameterKind::integer || p.kind == FilterParameterKind::number;
      EXPECT_EQ(p.minimum.has_value(), bounded);
      EXPECT_EQ(p.step.has_value(), bounded);
    }
  }
}

TEST(BuiltinCatalog, RowsCarryTheirRulesAndLookupIsExact) {
  struct Case {
    const char* id;
    FilterCategory category;
    bool margin;
    bool support;
  };
  const Case cases[] = {
      {"kestro.filters.invert", FilterCategory::adjustment, false, false},
      {"kestro.filters.sepia", FilterCategory::color_look, false, false},
      {"kestro.filters.box_blur", FilterCategory::blur, true, true},
      {"kestro.filters.sharpen", FilterCategory::sharpen, false, true},
      {"kestro.filters.unsharp_mask", FilterCategory::sharpen, false, true},
      {"kestro.filters.gaussian_blur", FilterCategory::blur, true, true},
      {"kestro.filters.motion_blur", FilterCategory::blur, true, true},
      {"kestro.filters.add_noise", FilterCategory::noise, false, false},
      {"kestro.filters.high_pass", FilterCategory::sharpen, false, true},
      {"kestro.filters.Invert", FilterCategory::none, false, false},
      {"kestro.filters.invert ", FilterCategory::none, false, false},
      {"kestro.filters.", FilterCategory::none, false, false},
      {"", FilterCategory::none, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const FilterCatalogMetadata row = builtin_filter_catalog(c.id);
    EXPECT_EQ(row.category, c.category);
    EXPECT_EQ(static_cast<bool>(row.execute), c.category != FilterCategory::none);
    EXPECT_EQ(static_cast<bool>(row.output_margin), c.margin);
    EXPECT_EQ(static_cast<bool>(row.translation_invariant_support), c.support);
  }
  const FilterCatalogMetadata noise = builtin_filter_catalog("kestro.filters.add_noise");
  ASSERT_EQ(noise.parameters.size(), 4u);
  EXPECT_EQ(noise.parameters[1].options.size(), 2u);
  EXPECT_EQ(noise.parameters[1].options[1].value, "gaussian");
  EXPECT_EQ(builtin_filter_catalog("kestro.filters.motion_blur").parameters[0].localization_key, "filterAngle");
}

}  // namespace
}  // namespace kestro
