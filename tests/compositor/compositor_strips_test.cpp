// Strip rendering: a large document renders to the same bytes on any number of workers
// and in one pass, and a failing strip fails the whole render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "color/adjustment_settings.h"
#include "support/pixel_bytes.h"
#include "compositor/compositor.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

// Divides evenly by 2, 8 and 16, into 1024, 256 or 128 rows. The layer positions below are picked
// against multiples of these.
constexpr int kSide = 2048;

// A gradient-filled layer so that every strip sees different pixels.
Layer patterned_layer(std::uint64_t id, Rect bounds, int seed) {
  // The casts wrap modulo 256, while alpha stays within 128 to 255, so no pixel is fully
  // transparent. With seed 3, the pixel at x 10, y 4 is (33, 41, 17, 145).
  PixelBuffer pixels(bounds.width, bounds.height, PixelFormat::rgba8());
  std::uint8_t* p = pixels.data().data();
  for (int y = 0; y < bounds.height; ++y) {
    for (int x = 0; x < bounds.width; ++x, p += 4) {
      p[0] = static_cast<std::uint8_t>(x * 3 + seed);
      p[1] = static_cast<std::uint8_t>(y * 5 + seed * 7);
      p[2] = static_cast<std::uint8_t>((x ^ y) + seed);
      p[3] = static_cast<std::uint8_t>(128 + ((x + y + seed) & 127));
    }
  }
  Layer layer(id, "P", std::move(pixels));
  layer.set_bounds(bounds);
  return layer;
}

// Layers, masks, groups and runs that straddle the borders of 2, 8 and 16 strips.
Document straddling_document() {
  Layer masked = patterned_layer(1, {-40, 100, 500, 1900}, 1);
  // The mask's top edge at row 120 is feathered and lies close to row 128, so its soft edge can
  // reach over a border between 16 equal strips.
  LayerMask mask = uniform_mask({0, 120, 300, 1000}, 200, 40);
  mask.feather = 6.0;
  masked.set_mask(mask);

  Layer multiply = patterned_layer(2, {300, 250, 400, 1600}, 2);
  multiply.set_blend_mode(BlendMode::multiply);
  // Clips to the multiply layer, so it must directly follow that layer in the list below. It is
  // taller than its base, whose shape limits it at both ends.
  Layer member = patterned_layer(3, {350, 0, 300, 2048}, 3);
  member.set_clipped(true);
  member.set_blend_mode(BlendMode::screen);

  Layer isolated = group_of(4, {patterned_layer(5, {800, 500, 300, 700}, 5),
                                patterned_layer(6, {900, 600, 300, 800}, 6)});
  isolated.set_opacity(0.7f);
  // The mask starts exactly on row 640, a multiple of 128, inside the area where the two children
  // overlap.
  isolated.set_mask(uniform_mask({850, 640, 200, 300}, 90, 255));

  Layer pass_through =
      group_of(7, {patterned_layer(8, {1200, 120, 300, 1800}, 8)}, BlendMode::passThrough);
  pass_through.set_opacity(0.6f);
  pass_through.set_mask(uniform_mask({1200, 900, 300, 300}, 30, 255));

  Layer styled = group_of(9, {patterned_layer(10, {1550, 60, 200, 1500}, 10)});
  styled.layer_style().drop_shadows.push_back({});
  styled.layer_style().drop_shadows.back().enabled = true;
  // A blurred shadow draws on neighbouring rows, so a strip needs group content from beyond its
  // own borders to get the same bytes.
  styled.layer_style().drop_shadows.back().size = 12.0f;

  Layer dissolve = patterned_layer(11, {1700, 700, 300, 900}, 11);
  // Which pixels dissolve keeps must follow from the position in the document. A pattern that
  // restarted in each strip would change the bytes with the worker count.
  dissolve.set_blend_mode(BlendMode::dissolve);
  dissolve.set_opacity(0.6f);

  Layer blend_if = patterned_layer(12, {0, 1000, 2048, 300}, 12);
  LayerBlendIf ranges;
  // Ramps from 20 to 60 and from 200 to 240 give partial weights, so even a small difference in
  // the backdrop between renders would show in the result.
  ranges.gray_underlying = {20, 60, 200, 240};
  blend_if.set_blend_if(ranges, true);

  AdjustmentSettings invert;
  invert.kind = AdjustmentKind::invert;
  Layer bounded = adjustment_of(13, invert);
  // Last in the list, so it inverts the combined result of the layers below it in rows 1500 to
  // 1799, crossing rows 1536 and 1792.
  bounded.set_bounds({100, 1500, 1800, 300});

  return document_of(kSide, kSide,
                     {std::move(masked), std::move(multiply), std::move(member),
                      std::move(isolated), std::move(pass_through), std::move(styled),
                      std::move(dissolve), std::move(blend_if), std::move(bounded)});
}

TEST(CompositorStrips, SameBytesForEveryWorkerCount) {
  const Document document = straddling_document();
  // The variable belongs to the whole process. Left set by the environment, it would force one
  // pass and the comparisons below would exercise no strips.
  unsetenv("KESTRO_RENDER_SINGLE_THREADED");
  std::vector<std::uint8_t> one_coverage;
  const PixelBuffer one = render_detail::flatten_rgb8_with_workers(document, &one_coverage, 1);
  for (int workers : {2, 8, 16}) {
    SCOPED_TRACE(workers);
    std::vector<std::uint8_t> coverage;
    const PixelBuffer strips =
        render_detail::flatten_rgb8_with_workers(document, &coverage, workers);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of pixel values.
    EXPECT_TRUE(kestro::test::stored_bytes(strips) == kestro::test::stored_bytes(one));
    EXPECT_TRUE(coverage == one_coverage);
  }
  // The environment switch forces one pass, whatever its value.
  ASSERT_EQ(setenv("KESTRO_RENDER_SINGLE_THREADED", "", 1), 0);
  std::vector<std::uint8_t> coverage;
  const PixelBuffer single = render_detail::flatten_rgb8_with_workers(document, &coverage, 16);
  // Cleared before the checks, so later tests in this process do not inherit the switch.
  unsetenv("KESTRO_RENDER_SINGLE_THREADED");
  EXPECT_TRUE(kestro::test::stored_bytes(single) == kestro::test::stored_bytes(one));
  EXPECT_TRUE(coverage == one_coverage);
}

TEST(CompositorStrips, AFailingStripFailsTheRender) {
  // Only the strips near the bottom meet the 16-bit layer.
  Document document = document_of(kSide, kSide, {solid_layer(1, {0, 0, kSide, 300}, {1, 2, 3})});
  Layer wide(2, "wide", PixelBuffer(10, 10, PixelFormat::rgb16()));
  // Rows 2000 to 2009 are near the bottom, so most strips can finish normally while the failure
  // still has to reach the caller as the original exception type and message.
  wide.set_bounds({0, 2000, 10, 10});
  document.add_layer(std::move(wide));
  std::vector<std::uint8_t> coverage;
  try {
    render_detail::flatten_rgb8_with_workers(document, &coverage, 16);
    FAIL() << "expected a refusal";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The starter compositor currently supports RGB/RGBA 8-bit layers only");
  }
  // The vector started empty, so this shows that coverage is sized for the whole document even
  // when the render throws.
  EXPECT_EQ(coverage.size(), static_cast<std::size_t>(kSide) * kSide);
}

}  // namespace
}  // namespace kestro::test
