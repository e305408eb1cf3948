// The renderers' entry check and the transparent-colour extension against a brute-force
// nearest-visible search.
#include "filters/renderer_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

// The nearest visible pixel by squared distance; ties to the lower row, then the right column.
std::vector<std::uint32_t> brute_force_nearest(const PixelBuffer& image) {
  const int w = image.width();
  const int h = image.height();
  const std::uint8_t* p = image.data().data();
  // Each entry is the row-major index y * w + x of the chosen pixel, not a byte offset.
  std::vector<std::uint32_t> result(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::int64_t best = std::numeric_limits<std::int64_t>::max();
      int best_x = -1, best_y = -1;
      for (int vy = 0; vy < h; ++vy) {
        for (int vx = 0; vx < w; ++vx) {
          // Any alpha above 0 counts as visible, even 1.
          if (p[(static_cast<std::size_t>(vy) * w + vx) * 4 + 3] == 0) continue;
          const std::int64_t d = std::int64_t{vx - x} * (vx - x) + std::int64_t{vy - y} * (vy - y);
          // The tie rule is spelled out, so the result does not hang on the scan order. With a
          // width of 7 and visible pixels (3, 0) and (3, 4), pixel (3, 2) is at squared distance 4
          // from both and takes the lower one, index 31.
          if (d < best || (d == best && (vy > best_y || (vy == best_y && vx > best_x)))) {
            best = d;
            best_x = vx;
            best_y = vy;
          }
        }
      }
      // The image must hold at least one visible pixel, otherwise best_x and best_y are still -1
      // and the index is meaningless.
      result[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint32_t>(best_y * w + best_x);
    }
  }
  return result;
}

TEST(RendererFrame, ColourExtensionMatchesBruteForceNearestVisible) {
  struct Case {
    const char* name;
    PixelBuffer image;
  };
  const Case cases[] = {
      {"scattered visible pixels", test::rgba_image(23, 17, [](int x, int y) -> std::array<std::uint8_t, 4> {
         return {1, 2, 3, static_cast<std::uint8_t>((x * 7 + y * 11) % 13 == 0 ? 200 : 0)};
       })},
      {"one visible pixel", test::rgba_image(9, 12, [](int x, int y) -> std::array<std::uint8_t, 4> {
         // Alpha 1 is the faintest visible value. Every entry must point at this one pixel, index
         // 2 * 9 + 6 = 24.
         return {0, 0, 0, static_cast<std::uint8_t>(x == 6 && y == 2 ? 1 : 0)};
       })},
      {"two visible rows equally far", test::rgba_image(7, 5, [](int x, int y) -> std::array<std::uint8_t, 4> {
         // Row 2 is equally far from both visible pixels, which exercises the preference for the
         // lower row.
         return {0, 0, 0, static_cast<std::uint8_t>((y == 0 || y == 4) && x == 3 ? 9 : 0)};
       })},
      {"single row with ties", test::rgba_image(8, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
         // Column 4 lies two away from both 2 and 6 and must take 6, the right one.
         return {0, 0, 0, static_cast<std::uint8_t>(x == 2 || x == 6 ? 255 : 0)};
       })},
      {"pattern", test::pattern_image(31, 29)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TransparentColorExtension extension =
        extend_transparent_colors({c.image, Rect::from_size(c.image.width(), c.image.height())}, nullptr);
    // The flag is checked first because the brute-force search has no answer for an image without
    // visible pixels.
    EXPECT_FALSE(extension.no_visible_pixels);
    EXPECT_EQ(extension.nearest_visible, brute_force_nearest(c.image));
  }
}

TEST(RendererFrame, ColourExtensionOfOpaqueTransparentAndEmptyImages) {
  test::ProgressRecorder recorder;
  const PixelBuffer opaque = test::pattern_image(4, 3, false);
  const auto a = extend_transparent_colors({opaque, {0, 0, 4, 3}}, &recorder.progress);
  EXPECT_FALSE(a.no_visible_pixels);
  // An opaque image has no colours to fill in, so the list stays empty; the flag tells this apart
  // from an image with nothing visible.
  EXPECT_TRUE(a.nearest_visible.empty());
  EXPECT_EQ(std::get<0>(recorder.reports.back()), 1000000);
  const auto b = extend_transparent_colors({PixelBuffer(3, 3, PixelFormat::rgba8()), {0, 0, 3, 3}}, nullptr);
  EXPECT_TRUE(b.no_visible_pixels);
  // Earlier reports are dropped so that the comparison below covers the empty image alone, which
  // must still report completion exactly once.
  recorder.reports.clear();
  const auto c = extend_transparent_colors({PixelBuffer(0, 0, PixelFormat::rgba8()), {}}, &recorder.progress);
  EXPECT_TRUE(c.no_visible_pixels);
  EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{1, 1, 0}}));
}

TEST(RendererFrame, EntryCheckRefusesOtherFormatsAndSizes) {
  const PixelBuffer rgba(3, 2, PixelFormat::rgba8());
  // The bounds may lie anywhere, even at negative positions; only their size has to match the
  // buffer.
  EXPECT_NO_THROW(check_render_input(rgba, {-5, 7, 3, 2}, true, "bad"));
  EXPECT_THROW(check_render_input(rgba, {0, 0, 4, 2}, true, "bad"), std::invalid_argument);
  EXPECT_THROW(check_render_input(PixelBuffer(3, 2, PixelFormat::rgb8()), {0, 0, 3, 2}, true, "bad"),
               std::invalid_argument);
  // Buffer and bounds are valid here, so the false flag alone must cause the refusal.
  EXPECT_THROW(check_render_input(rgba, {0, 0, 3, 2}, false, "bad"), std::invalid_argument);
}

TEST(RendererFrame, EmbedCropAndTrim) {
  const PixelBuffer image = test::pattern_image(5, 4);
  const FilterRenderResult same = embed_in_filter_canvas(image, {3, 3, 5, 4}, {3, 3, 5, 4});
  EXPECT_EQ(same.pixels.data().data(), image.data().data());  // shared, not copied
  const FilterRenderResult disjoint = embed_in_filter_canvas(image, {3, 3, 5, 4}, {20, 0, 4, 4});
  EXPECT_EQ(disjoint.bounds, (Rect{20, 0, 4, 4}));
  // The canvas does not touch the image, so all 4 * 4 * 4 = 64 bytes are transparent zeros.
  EXPECT_EQ(test::bytes(disjoint.pixels), std::vector<std::uint8_t>(64, 0));
  const FilterRenderResult grown = embed_in_filter_canvas(image, {3, 3, 5, 4}, {1, 2, 8, 6});
  // The image at (3, 3) in a canvas starting at (1, 2) lands at offset (2, 1); 20 bytes are one
  // row of five RGBA pixels.
  EXPECT_EQ(std::memcmp(grown.pixels.pixel(2, 1), image.pixel(0, 0), 20), 0);
  EXPECT_EQ(grown.pixels.pixel(0, 0)[3], 0);
  // Cropping the grown canvas back to the image's bounds must return the same bytes.
  EXPECT_EQ(test::bytes(crop_buffer(grown.pixels, grown.bounds, {3, 3, 5, 4})), test::bytes(image));
  try {
    embed_in_filter_canvas(image, {3, 3, 5, 4}, {0, 0, 0, 7});
    // Reached only if the empty canvas is accepted. The message is compared in full, so rewording
    // it breaks this test.
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Smart Filter canvas bounds are empty");
  }
  // One visible pixel at (3, 4) of an image at (10, 20) trims to a 1 x 1 image at (13, 24); a
  // fully transparent image keeps its bounds.
  PixelBuffer sparse(6, 6, PixelFormat::rgba8());
  sparse.pixel(3, 4)[0] = 77;
  sparse.pixel(3, 4)[3] = 1;
  const FilterRenderResult trimmed = trim_transparent_result({sparse, {10, 20, 6, 6}});
  EXPECT_EQ(trimmed.bounds, (Rect{13, 24, 1, 1}));
  EXPECT_EQ(test::bytes(trimmed.pixels), (std::vector<std::uint8_t>{77, 0, 0, 1}));
  const PixelBuffer clear(6, 6, PixelFormat::rgba8());
  EXPECT_EQ(trim_transparent_result({clear, {10, 20, 6, 6}}).bounds, (Rect{10, 20, 6, 6}));
}

// Progress of one phase is mapped into the range of all phases. The expected reports carry the
// position, the total and the stage number.
TEST(RendererFrame, PhaseMapperScalesAndClamps) {
  test::ProgressRecorder recorder;
  const FilterProgress fifth = phase_progress(&recorder.progress, 1, 5);
  // Phase 1 of 5 starts at 1000000, and half of its work adds 500000 of a total of 5000000.
  fifth.callback(50, 100, FilterProgressStage::rows);
  // At 1000000 units each, 3000 phases would overflow an int, so a phase shrinks to 2147483647 /
  // 3000 = 715827 units and the total becomes 2147481000. Phase -1 counts as phase 0, which is
  // complete at 1 of 1.
  const FilterProgress many = phase_progress(&recorder.progress, -1, 3000);
  many.callback(1, 1, FilterProgressStage::rows);
  // Phase 9 of 3 is held at the last phase, and a report with a total of 0 counts as finished, so
  // the position equals the full 3000000.
  const FilterProgress beyond = phase_progress(&recorder.progress, 9, 3);
  beyond.callback(7, 0, FilterProgressStage::emboss);
  EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{
                                  {1500000, 5000000, 0}, {715827, 2147481000, 0}, {3000000, 3000000, 6}}));
}

}  // namespace
}  // namespace kestro
