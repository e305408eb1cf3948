// Region rendering: margins, supports, the grown canvas with its re-expressed parameters and
// trim, and recipes with their trace.
#include "filters/filter_region.h"

#include <gtest/gtest.h>

#include <cstring>

#include "filters/filter_registry.h"
#include "filters/filter_test_support.h"

namespace kestro {
namespace {

// Colours rise by 20 per pixel and wrap at a byte: column 13 would be 260 and becomes 4. Wide
// images therefore hold sharp steps that make a misplaced pixel visible.
PixelBuffer opaque(int w, int h) {
  return test::rgba_image(w, h, [](int x, int y) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 20), 90, 255};
  });
}

// Covers growth permitted and not permitted, sources that cannot grow, and input that must be
// refused.
TEST(FilterRegion, PlainAndGrownRendering) {
  const PixelBuffer square = opaque(10, 10);
  const Rect at{100, 100, 10, 10};
  const FilterRenderResult plain = test::builtin_registry().render(test::builtin_invocation("gaussian_blur"), square, at, false, nullptr);
  EXPECT_EQ(plain.bounds, at);
  EXPECT_EQ(plain.pixels.width(), 10);
  // Margin 6 for radius 2: the canvas is {94, 94, 22, 22}, trimmed to the pixels that received alpha.
  EXPECT_EQ(test::builtin_registry().output_margin(test::builtin_invocation("gaussian_blur"), 10, 10), 6);
  // The limits are inequalities because the trim depends on where the faint tail of the blur
  // rounds to alpha 0. The left edge must move out by at least 1 and by no more than the margin of
  // 6.
  const FilterRenderResult grown = test::builtin_registry().render(test::builtin_invocation("gaussian_blur"), square, at, true, nullptr);
  EXPECT_LE(grown.bounds.x, 100);
  EXPECT_GE(grown.bounds.x, 94);
  EXPECT_GE(grown.bounds.x + grown.bounds.width, 110);
  EXPECT_LE(grown.bounds.x + grown.bounds.width, 116);
  EXPECT_LT(grown.bounds.x, 100);
  EXPECT_EQ(grown.pixels.width(), grown.bounds.width);
  EXPECT_EQ(grown.pixels.height(), grown.bounds.height);
  // An RGB source is never grown.
  PixelBuffer rgb(10, 10, PixelFormat::rgb8());
  EXPECT_EQ(test::builtin_registry().render(test::builtin_invocation("gaussian_blur"), rgb, at, true, nullptr).bounds, at);
  // A filter that leaves nothing visible on the grown canvas returns the given bounds.
  const PixelBuffer clear(10, 10, PixelFormat::rgba8());
  // With no visible pixel there is nothing to trim to, so the source bounds serve as the fallback
  // and the canvas is cut back to 10 by 10.
  const FilterRenderResult empty = test::builtin_registry().render(test::builtin_invocation("gaussian_blur"), clear, at, true, nullptr);
  EXPECT_EQ(empty.bounds, at);
  EXPECT_EQ(test::bytes(empty.pixels), test::bytes(clear));
  EXPECT_THROW(test::builtin_registry().render(test::builtin_invocation("gaussian_blur", {{"radius", std::string("x")}}), square, at, true, nullptr),
               std::invalid_argument);
  // A radius of 5 grows the box by 5 on each side, and -2147483647 - 5 is below the smallest int.
  // The render must throw here and not wrap to a position far to the right.
  EXPECT_THROW(test::builtin_registry().render(test::builtin_invocation("box_blur", {{"radius", std::int64_t{5}}}), square,
                                 {-2147483647, 0, 10, 10}, true, nullptr),
               std::overflow_error);
}

TEST(FilterRegion, PositionsAreReExpressedForTheGrownCanvas) {
  // Radial Blur's centre stays the region's centre: the spin about the grown canvas's pixel
  // (60, 30) equals the spin about the region's (50, 20) after the shift.
  const PixelBuffer region = opaque(101, 41);
  // The centre is left at its default, which is pixel (50, 20) of a region of 101 by 41. The odd
  // sides put it exactly on a pixel.
  const FilterInvocation centred = test::builtin_invocation("radial_blur");
  const int margin = test::builtin_registry().output_margin(centred, 101, 41);
  ASSERT_GT(margin, 0);
  FilterRenderResult rendered = test::builtin_registry().render(centred, region, {0, 0, 101, 41}, true, nullptr);
  PixelBuffer canvas(101 + 2 * margin, 41 + 2 * margin, PixelFormat::rgba8());
  // Rows are copied one at a time because the canvas is wider than the region. The 4 is the byte
  // count of an rgba8 pixel, and the border around the copy stays transparent.
  for (int y = 0; y < 41; ++y) std::memcpy(canvas.pixel(margin, y + margin), region.pixel(0, y), 101 * 4);
  FilterInvocation manual = centred;
  // Percentages run over size - 1, so the pixel is shifted by the margin and divided by the last
  // column of the canvas, 100 + 2 * margin. With a margin of 10 that is 60 * 100 / 120 = 50.
  manual.parameters["center_x"] = (50.0 + margin) * 100 / (100 + 2 * margin);
  manual.parameters["center_y"] = (20.0 + margin) * 100 / (40 + 2 * margin);
  test::builtin_registry().apply(manual, canvas, nullptr);
  PixelBuffer trimmed = canvas;
  // The canvas starts at -margin in document coordinates because the region was rendered at 0, 0.
  const Rect bounds = trim_transparent_border(trimmed, {-margin, -margin, 101 + 2 * margin, 41 + 2 * margin}, {});
  EXPECT_EQ(rendered.bounds, bounds);
  EXPECT_EQ(test::bytes(rendered.pixels), test::bytes(trimmed));
}

// Any alpha above 0 counts as visible. The two marked pixels span columns 2 to 3 and rows 1 to 3,
// so the result is 2 by 3 at (10 + 2, 20 + 1), and the buffer is cropped along with the bounds.
TEST(FilterRegion, TrimTransparentBorder) {
  PixelBuffer canvas(6, 5, PixelFormat::rgba8());
  canvas.pixel(2, 1)[3] = 9;
  canvas.pixel(3, 3)[3] = 9;
  EXPECT_EQ(trim_transparent_border(canvas, {10, 20, 6, 5}, {}), (Rect{12, 21, 2, 3}));
  EXPECT_EQ(canvas.width(), 2);
  EXPECT_EQ(canvas.pixel(0, 0)[3], 9);
  PixelBuffer clear(6, 5, PixelFormat::rgba8());
  // Nothing is visible, so the canvas is cropped to the fallback rectangle, which lies inside it.
  EXPECT_EQ(trim_transparent_border(clear, {10, 20, 6, 5}, {11, 21, 3, 2}), (Rect{11, 21, 3, 2}));
  EXPECT_EQ(clear.width(), 3);
  PixelBuffer outside(6, 5, PixelFormat::rgba8());
  // This fallback ends at column 17 while the canvas ends at 16. It cannot be cut out of the
  // canvas, so the buffer and its bounds stay as they were.
  EXPECT_EQ(trim_transparent_border(outside, {10, 20, 6, 5}, {14, 21, 3, 2}), (Rect{10, 20, 6, 5}));
  EXPECT_EQ(outside.width(), 6);
  PixelBuffer rgb(3, 3, PixelFormat::rgb8());
  // Without an alpha channel there is no transparency to trim.
  EXPECT_EQ(trim_transparent_border(rgb, {1, 1, 3, 3}, {}), (Rect{1, 1, 3, 3}));
}

TEST(FilterRegion, SupportsAndRecipeTrace) {
  const FilterRecipeEntry sharpen{test::builtin_invocation("sharpen"), true, 1.0, BlendMode::normal};
  const FilterRecipeEntry motion{test::builtin_invocation("motion_blur"), true, 0.7, BlendMode::screen};
  const FilterRecipeEntry median{test::builtin_invocation("median"), true, 1.0, BlendMode::normal};
  // A recipe has a support only if its active entries do: sharpen with motion blur gives 14, while
  // median has none and takes it away from the whole recipe. An empty recipe reads no neighbours,
  // hence 0.
  EXPECT_EQ(test::builtin_registry().translation_invariant_support(FilterRecipe{{sharpen, motion}}), 14);
  EXPECT_FALSE(test::builtin_registry().translation_invariant_support(FilterRecipe{{sharpen, median}}).has_value());
  EXPECT_EQ(test::builtin_registry().translation_invariant_support(FilterRecipe{}), 0);
  EXPECT_FALSE(test::builtin_registry().translation_invariant_support(test::builtin_invocation("twirl")).has_value());
  // Lacking a support and needing a margin are separate matters: median has no support here, yet
  // its margin is 0 even when a radius of 400 is requested.
  EXPECT_EQ(test::builtin_registry().output_margin(test::builtin_invocation("median", {{"radius", 400.0}}), 50, 50), 0);

  FilterRecipeEntry disabled = motion;
  disabled.enabled = false;
  const FilterRecipe recipe{{FilterRecipeEntry{test::builtin_invocation("box_blur", {{"radius", std::int64_t{3}}}), true, 1.0,
                                               BlendMode::normal},
                             disabled, sharpen}};
  FilterRecipeRenderTrace trace;
  // The stale rectangle checks that render replaces the trace instead of appending to it.
  trace.regions = {{1, 2, 3, 4}};
  test::ProgressRecorder recorder;
  const PixelBuffer region = opaque(8, 6);
  const FilterRenderResult result = test::builtin_registry().render(recipe, region, {40, 50, 8, 6}, true, &recorder.progress, &trace);
  // The trace holds the starting region and one region per active entry, so the disabled motion
  // blur leaves no gap. Box blur with radius 3 turns {40, 50, 8, 6} into {37, 47, 14, 12}. A
  // corner pixel averages one opaque pixel among 49, alpha about 5, so the trim removes nothing.
  ASSERT_EQ(trace.regions.size(), 3u);
  EXPECT_EQ(trace.regions[0], (Rect{40, 50, 8, 6}));
  EXPECT_EQ(trace.regions[1], (Rect{37, 47, 14, 12}));
  EXPECT_EQ(trace.regions[2], trace.regions[1]);
  EXPECT_EQ(result.bounds, trace.regions[2]);
  EXPECT_EQ(recorder.reports.back(), (std::tuple<int, int, int>{2000, 2000, 2}));
  // A partly opaque entry mixes over the grown union.
  const FilterRecipe mixed{{FilterRecipeEntry{test::builtin_invocation("box_blur", {{"radius", std::int64_t{2}}}), true, 0.5,
                                              BlendMode::normal}}};
  // At half opacity the source still shows through, so the result must cover the source and the
  // blurred area: 2 pixels more on each side.
  EXPECT_EQ(test::builtin_registry().render(mixed, region, {40, 50, 8, 6}, true, nullptr, nullptr).bounds, (Rect{38, 48, 12, 10}));
}

}  // namespace
}  // namespace kestro
