// The kernel toolkit: child filters, bilinear accumulation and its writing rule.
#include "filters/kernel_toolkit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/builtin_filters.h"
#include "filters/filter_test_support.h"
#include "filters/pixel_accumulator.h"

namespace kestro {
namespace {

// Checks the helpers that composite filters are built from. The first test runs a child filter
// through the registry and compares it with a direct invocation carrying the settings the child
// should have seen. The second feeds samples into an accumulator and writes them out as a pixel,
// which covers clamped positions, interpolation, rounding and the cases with no weight or no
// opacity.
TEST(KernelToolkit, ChildFiltersSeeTheirDefaultsAndTheParentsColours) {
  FilterRegistry registry;
  register_builtin_filters(registry);
  // The parent's own parameters never reach the child; its colours do.
  FilterInvocation parent = registry.default_invocation("kestro.filters.noir", {10, 20, 30}, {200, 210, 220});
  // A marker that must not reach a child: the children below have to come out as if the parent had
  // never set it.
  parent.parameters["amount"] = std::int64_t{3};
  PixelBuffer child(8, 8, PixelFormat::rgba8());
  apply_child_filter(registry, "kestro.filters.clouds", child, parent, {{"seed", 42}}, nullptr);
  PixelBuffer direct(8, 8, PixelFormat::rgba8());
  FilterInvocation clouds = registry.default_invocation("kestro.filters.clouds", {10, 20, 30}, {200, 210, 220});
  clouds.parameters["seed"] = std::int64_t{42};
  registry.apply(clouds, direct, nullptr);
  EXPECT_EQ(test::bytes(child), test::bytes(direct));
  // An override outside the range is clamped by the child's normalisation.
  PixelBuffer sharp = test::pattern_image(6, 6);
  PixelBuffer over = sharp;
  apply_child_filter(registry, "kestro.filters.sharpen", over, parent, {{"amount", 9000}}, nullptr);
  FilterInvocation most = registry.default_invocation("kestro.filters.sharpen", {}, {});
  // 300 is the top of the range, so an override of 9000 must give the same bytes.
  most.parameters["amount"] = std::int64_t{300};
  registry.apply(most, sharp, nullptr);
  EXPECT_EQ(test::bytes(over), test::bytes(sharp));
}

TEST(KernelToolkit, AccumulatedSamplesAndTheirWriting) {
  // Red encodes the column and green the row, so an expected value shows where the sample was
  // taken.
  const PixelBuffer image = test::rgba_image(3, 4, [](int x, int y) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(40 * y), 7, 255};
  });
  struct Case {
    const char* name;
    double x;
    double y;
    std::array<int, 4> expected;
  };
  // Row 2.5 mixes green 80 and 120 to 100. Column 0.25 mixes red 0 and 10 to 2.5, which is written
  // as 3.
  const Case cases[] = {
      {"the corner and beyond it", 9.0, 99.0, {20, 120, 7, 255}},
      {"clamped left, half way between rows 2 and 3", -5.0, 2.5, {0, 100, 7, 255}},
      {"a quarter across", 0.25, 0.0, {3, 0, 7, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterPixelAccum accum;
    filter_accumulate_sample(accum, image, c.x, c.y);
    // The bilinear weights still add up to 1 when the position is clamped to the border.
    EXPECT_DOUBLE_EQ(accum.weight_sum, 1.0);
    PixelBuffer out(1, 1, PixelFormat::rgba8());
    filter_write_accumulated_pixel(out, 0, 0, accum);
    EXPECT_EQ((std::array<int, 4>{out.data()[0], out.data()[1], out.data()[2], out.data()[3]}), c.expected);
  }
  // Nothing added: colour 0, alpha 255; only transparent samples: colour 0, alpha 0.
  PixelBuffer out(2, 1, PixelFormat::rgba8());
  filter_write_accumulated_pixel(out, 0, 0, FilterPixelAccum{});
  FilterPixelAccum clear;
  const std::uint8_t transparent[4] = {90, 90, 90, 0};
  // Colour is weighted by alpha, so the 90s of a transparent sample vanish although its weight of
  // 2 counts towards the alpha.
  filter_accumulate(clear, transparent, 4, 2.0);
  filter_write_accumulated_pixel(out, 1, 0, clear);
  EXPECT_EQ(test::bytes(out), (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace kestro
