// Registration, lookup, default invocations and normalisation of invocations.
#include "filters/filter_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filters/builtin_filters.h"
#include "filters/filter_test_support.h"

namespace kestro {
namespace {

// Fills in what a parameter of any kind needs; the caller adds limits, options and integer
// acceptance where they apply.
FilterParameterDefinition definition(std::string id, FilterParameterKind kind, FilterParameterValue value) {
  FilterParameterDefinition d;
  d.id = std::move(id);
  d.kind = kind;
  d.default_value = std::move(value);
  return d;
}

// One catalogued test filter with a parameter of every kind; its executor records what it saw.
struct TestRegistry {
  FilterRegistry registry;
  std::vector<FilterInvocation> executed;

  TestRegistry() {
    FilterCatalogMetadata catalog;
    FilterParameterDefinition integer = definition("count", FilterParameterKind::integer, std::int64_t{5});
    // The limits are fractional so that the tests can tell rounding inwards from plain truncation:
    // whole values must stay between 1 and 9, not 0 and 9.
    integer.minimum = 0.5;
    integer.maximum = 9.5;
    FilterParameterDefinition number = definition("radius", FilterParameterKind::number, 2.0);
    number.minimum = 0.1;
    number.maximum = 100.0;
    FilterParameterDefinition accepting = definition("size", FilterParameterKind::number, 1.0);
    accepting.accepts_integer = true;
    FilterParameterDefinition flag = definition("mono", FilterParameterKind::boolean, false);
    FilterParameterDefinition choice = definition("mode", FilterParameterKind::choice, std::string("uniform"));
    choice.options = {{"uniform", "Uniform"}, {"gaussian", "Gaussian"}};
    catalog.parameters = {integer, number, accepting, flag, choice};
    // The executor captures this, so a TestRegistry has to stay where it was built: in a copy, the
    // executor would still write to the first object's list.
    catalog.execute = [this](const FilterRegistry&, const FilterInvocation& invocation, PixelBuffer&,
                             const FilterProgress*) { executed.push_back(invocation); };
    registry.register_filter({"test.filter", "Test", [](PixelBuffer&) {}, catalog});
    // This filter has a starter but no catalogue data. The starter fills the buffer with 7, which
    // shows that it ran.
    registry.register_filter({"test.uncatalogued", "Plain", [](PixelBuffer& b) { b.clear(7); }, {}});
  }

  // Sets a single parameter and leaves the other four out, so that normalisation has to supply
  // them.
  FilterInvocation with(std::string key, FilterParameterValue value) const {
    FilterInvocation invocation;
    invocation.filter_id = "test.filter";
    invocation.parameters[std::move(key)] = std::move(value);
    return invocation;
  }
};

// A value of the right type but outside its limits is moved to the nearest limit; a value of the
// wrong type is refused. The one exception is a number that accepts integers, where 5 becomes 5.0.
TEST(FilterRegistry, NormalisesEachKindAgainstItsDefinition) {
  const TestRegistry test;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::string key;
    FilterParameterValue given;
    std::optional<FilterParameterValue> expected;  // nothing: refused
  };
  // Type counts before value: 7.0 is refused for an integer although it is whole, and 1 is refused
  // for a boolean. Infinity is refused too, not clamped to the maximum. Choices must match an
  // option's identifier exactly, so the label "Gaussian" does not pass for "gaussian".
  const Case cases[] = {
      {"integer in range", "count", std::int64_t{7}, std::int64_t{7}},
      {"integer below ceil(minimum)", "count", std::int64_t{-3}, std::int64_t{1}},
      {"integer above floor(maximum)", "count", std::int64_t{42}, std::int64_t{9}},
      {"integer given as a double", "count", 7.0, std::nullopt},
      {"number above maximum", "radius", 250.5, 100.0},
      {"number below minimum", "radius", 0.0, 0.1},
      {"number infinite", "radius", inf, std::nullopt},
      {"number not a number", "radius", std::nan(""), std::nullopt},
      {"number given as an integer", "radius", std::int64_t{5}, std::nullopt},
      {"accepting number given as an integer", "size", std::int64_t{5}, 5.0},
      {"boolean", "mono", true, true},
      {"boolean given as an integer", "mono", std::int64_t{1}, std::nullopt},
      {"choice", "mode", std::string("gaussian"), std::string("gaussian")},
      {"choice in another case", "mode", std::string("Gaussian"), std::nullopt},
      {"choice given as a bool", "mode", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto normalized = test.registry.normalize(test.with(c.key, c.given));
    // A fatal check, because the lines below read both optionals and need them to agree.
    ASSERT_EQ(normalized.has_value(), c.expected.has_value());
    EXPECT_EQ(test.registry.supports(test.with(c.key, c.given)), c.expected.has_value());
    if (!normalized) continue;
    EXPECT_EQ(normalized->parameters.at(c.key), *c.expected);
    // One parameter was given and five come back, so the executor can read any of them without a
    // fallback.
    EXPECT_EQ(normalized->parameters.size(), 5u);
    EXPECT_EQ(test.registry.normalize(*normalized), normalized) << "normalising twice equals once";
  }
}

// An unknown key does not make an invocation invalid; it is simply dropped. A wrong version or a
// filter without catalogue data does.
TEST(FilterRegistry, NormalisingFillsDefaultsDropsUnknownKeysAndKeepsColours) {
  const TestRegistry test;
  FilterInvocation invocation = test.with("unknown", std::string("x"));
  invocation.foreground = {1, 2, 3};
  invocation.background = {4, 5, 6};
  const auto normalized = test.registry.normalize(invocation);
  ASSERT_TRUE(normalized);
  EXPECT_EQ(normalized->parameters,
            (test.registry.default_invocation("test.filter", {1, 2, 3}, {4, 5, 6}).parameters));
  EXPECT_FALSE(normalized->parameters.contains("unknown"));
  EXPECT_EQ(normalized->foreground, (RgbColor{1, 2, 3}));
  EXPECT_EQ(normalized->background, (RgbColor{4, 5, 6}));

  invocation.version = 2;
  EXPECT_FALSE(test.registry.supports(invocation));
  invocation.filter_id = "test.uncatalogued";
  // The version is set back to 1 so that the refusal below can come only from the missing
  // catalogue data.
  invocation.version = 1;
  EXPECT_FALSE(test.registry.supports(invocation));
}

TEST(FilterRegistry, RegistrationErrorsLeaveTheRegistryAsItWas) {
  TestRegistry test;
  struct Case {
    const char* name;
    FilterDefinition definition;
    const char* message;
  };
  // The rows break one rule at a time: an empty identifier, an empty starter function, and an
  // identifier that is already taken.
  const Case cases[] = {
      {"empty id", {"", "x", [](PixelBuffer&) {}, {}}, "Filter identifier cannot be empty"},
      {"empty starter", {"test.new", "x", {}, {}}, "Filter implementation cannot be empty"},
      {"second registration", {"test.filter", "x", [](PixelBuffer&) {}, {}}, "Filter identifier is already registered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      test.registry.register_filter(c.definition);
      FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // The count of 2 shows that nothing was added, and the name shows that the second registration
    // did not overwrite the first entry with "x".
    EXPECT_EQ(test.registry.filters().size(), 2u);
    EXPECT_EQ(test.registry.find("test.filter")->name, "Test");
  }
}

// A filter without catalogue data can be found and applied by identifier, but there are no
// definitions from which to build an invocation.
TEST(FilterRegistry, UncataloguedFilterRunsOnlyThroughItsStarter) {
  const TestRegistry test;
  // One letter short of a registered identifier, so a lookup by prefix would wrongly find it.
  EXPECT_EQ(test.registry.find("test.filte"), nullptr);
  PixelBuffer buffer(2, 2, PixelFormat::rgba8());
  test.registry.apply("test.uncatalogued", buffer);
  EXPECT_EQ(buffer.data()[0], 7);
  // The inner handler checks the message and throws again; without that second throw, EXPECT_THROW
  // would see no exception and fail.
  EXPECT_THROW(
      {
        try {
          test.registry.default_invocation("test.uncatalogued", {}, {});
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "Unknown or uncatalogued filter identifier");
          throw;
        }
      },
      std::invalid_argument);
  try {
    test.registry.apply("nothing", buffer);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown filter identifier");
  }
}

// Normalisation stands between the caller and the executor, so an executor may rely on types and
// limits without checking them.
TEST(FilterRegistry, ApplyHandsTheExecutorOnlyNormalisedInvocations) {
  TestRegistry test;
  PixelBuffer buffer(1, 1, PixelFormat::rgba8());
  FilterInvocation bad = test.with("radius", std::string("wide"));
  try {
    test.registry.apply(bad, buffer, nullptr);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unsupported filter invocation");
  }
  // The refusal has to come before the executor runs, not after it has touched the buffer.
  EXPECT_TRUE(test.executed.empty());
  test.registry.apply(test.with("count", std::int64_t{100}), buffer, nullptr);
  ASSERT_EQ(test.executed.size(), 1u);
  // The executor sees the clamped value: 100 is above the limit of 9.5, so it receives the largest
  // whole number below it.
  EXPECT_EQ(test.executed[0].parameters.at("count"), FilterParameterValue{std::int64_t{9}});
}

}  // namespace
}  // namespace kestro
