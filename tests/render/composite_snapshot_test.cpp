// Tests of composite snapshots and of fading a target back toward one.
#include "render/composite_snapshot.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <random>

#include "compositor/layer_compositing.h"

namespace kestro::render_detail {
namespace {

// The buffer is declared before the target that is constructed from it; initialisation follows
// that order.
struct SnapshotCanvas {
  SnapshotCanvas() : buffer(3, 1, PixelFormat::rgb8()), target(buffer, 0, 0) {}
  PixelBuffer buffer;
  Rgb8PixelBufferTarget target;
};

TEST(CompositeSnapshot, CopiesTheTargetAndReadsZeroOutside) {
  SnapshotCanvas canvas;
  canvas.target.store_color(1, 0, {1, 2, 3}, 0.5f);
  // The rect spans columns 0 to 4 and rows -1 and 0, more than the 3 x 1 canvas, so part of the
  // snapshot has no pixel to copy and must read as zero.
  const CompositeSnapshot snapshot(canvas.target, {0, -1, 5, 2});
  EXPECT_EQ(snapshot.sample_at(1, 0).g, 2);
  EXPECT_FLOAT_EQ(snapshot.sample_at(1, 0).alpha, 0.5f);
  canvas.target.store_color(1, 0, {9, 9, 9}, 1.0f);  // the snapshot keeps its own copy
  EXPECT_EQ(snapshot.sample_at(1, 0).g, 2);
  EXPECT_EQ(snapshot.sample_at(4, 0).alpha, 0.0f);  // inside the rect, outside the target
  EXPECT_EQ(snapshot.sample_at(5, 0).alpha, 0.0f);  // outside the rect

  const CompositeSnapshot empty(canvas.target, {0, 0, 0, 1});
  EXPECT_EQ(empty.sample_at(0, 0).alpha, 0.0f);
  // Opacity 0 would turn covered pixels back into the snapshot, which is empty. The rect has no
  // width, so the pixel with 9 must survive.
  fade_toward_snapshot(canvas.target, empty, {0, 0, 0, 1}, 0.0f);
  EXPECT_EQ(canvas.target.sample_color(1, 0).r, 9);
}

TEST(CompositeSnapshot, RowsOfTheCanvasMatchPixelByPixel) {
  // The canvas copies whole rows; through a wrapper the snapshot samples pixel by pixel.
  // A rect inside the canvas and one reaching past its left and bottom edges.
  constexpr int kWidth = 90;
  PixelBuffer buffer(kWidth, 3, PixelFormat::rgb8());
  Rgb8PixelBufferTarget canvas(buffer, 0, 0);
  std::mt19937 random(9);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      canvas.store_color(x, y,
                         {static_cast<std::uint8_t>(byte(random)),
                          static_cast<std::uint8_t>(byte(random)),
                          static_cast<std::uint8_t>(byte(random))},
                         static_cast<float>(byte(random)) / 255.0f);
    }
  }
  // A mask of 0 excludes nothing. The wrapper is there only to send the snapshot down the
  // pixel-by-pixel route.
  const ChannelRestrictedTarget<Rgb8PixelBufferTarget> wrapper(canvas, 0);
  // The second rect covers columns -2 to 7 and rows 1 to 4, of which the canvas has only columns
  // from 0 and rows 1 and 2.
  for (const Rect rect : {Rect{3, 1, 80, 2}, Rect{-2, 1, 10, 4}}) {
    const CompositeSnapshot rows(canvas, rect);
    const CompositeSnapshot pixels(wrapper, rect);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      for (int x = rect.x; x < rect.x + rect.width; ++x) {
        const CompositeSample a = rows.sample_at(x, y);
        const CompositeSample b = pixels.sample_at(x, y);
        // Exact comparison, alpha included: the row copy may not differ even by float rounding.
        ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.alpha == b.alpha) << x << ' ' << y;
      }
    }
  }
}

TEST(FadeTowardSnapshot, MixesChangedPixelsInPremultipliedForm) {
  SnapshotCanvas canvas;
  canvas.target.store_color(0, 0, {200, 0, 0}, 1.0f);
  canvas.target.store_color(2, 0, {5, 5, 5}, 0.0f);
  // Taken between the two rounds of painting, so it holds the first colours; the stores that
  // follow are what gets faded.
  const CompositeSnapshot snapshot(canvas.target, {0, 0, 3, 1});
  canvas.target.store_color(0, 0, {0, 0, 100}, 1.0f);
  canvas.target.store_color(1, 0, {80, 90, 100}, 0.8f);
  canvas.target.store_color(2, 0, {6, 6, 6}, 0.0f);  // both alphas 0: left alone
  // The opacity is the share of the current pixel, the rest comes from the snapshot. Pixel 0: red
  // 0.75 * 200 = 150 and blue 0.25 * 100 = 25. Pixel 1 was transparent in the snapshot, so its
  // alpha is 0.25 * 0.8 = 0.2; dividing the premultiplied colour by that alpha gives 80 again.
  fade_toward_snapshot(canvas.target, snapshot, {0, 0, 3, 1}, 0.25f);

  const CompositeSample mixed = canvas.target.sample_color(0, 0);
  EXPECT_EQ(mixed.r, 150);
  EXPECT_EQ(mixed.b, 25);
  EXPECT_FLOAT_EQ(mixed.alpha, 1.0f);
  const CompositeSample over_nothing = canvas.target.sample_color(1, 0);
  EXPECT_EQ(over_nothing.r, 80);  // over a transparent snapshot the colour stays
  EXPECT_FLOAT_EQ(over_nothing.alpha, 0.2f);
  EXPECT_EQ(canvas.target.sample_color(2, 0).r, 6);

  // At opacity 1 the target keeps its own pixels, so the 150 from the first fade stays.
  fade_toward_snapshot(canvas.target, snapshot, {0, 0, 3, 1}, 1.0f);
  EXPECT_EQ(canvas.target.sample_color(0, 0).r, 150);
}

TEST(FadeTowardSnapshot, WritesExcludedChannelsThroughARestriction) {
  SnapshotCanvas canvas;
  canvas.target.store_color(0, 0, {200, 200, 200}, 1.0f);
  const CompositeSnapshot snapshot(canvas.target, {0, 0, 1, 1});
  canvas.target.store_color(0, 0, {0, 0, 0}, 1.0f);
  // Mask 7 shuts out all three channels for compositing. The fade must still write them, giving
  // 0.5 * 200 + 0.5 * 0 = 100.
  ChannelRestrictedTarget<Rgb8PixelBufferTarget> restricted(canvas.target, 7);
  fade_toward_snapshot(restricted, snapshot, {0, 0, 1, 1}, 0.5f);
  EXPECT_EQ(canvas.target.sample_color(0, 0).r, 100);
}

TEST(FadeTowardSnapshot, RowsOfTheCanvasMatchPixelByPixel) {
  // The canvas fades whole rows; through a wrapper the fade goes pixel by pixel. Random
  // content over several chunks, with unchanged pixels and alphas of 0 and 1 among them.
  constexpr int kWidth = 150;
  std::mt19937 random(3);
  std::uniform_int_distribution<int> byte(0, 255);
  // Called twice, before and after the snapshot. Pixels skipped in the second call still equal the
  // snapshot, which gives the fade unchanged pixels in the middle of changed ones.
  const auto paint = [&](Rgb8PixelBufferTarget& target) {
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int roll = byte(random);
        if (roll < 40) continue;  // left as it was
        // Rolls of 40 to 69 give alpha 0 and 70 to 99 alpha 1, so the two end values occur often
        // and not just by a rare draw.
        const float alpha = roll < 70 ? 0.0f : roll < 100 ? 1.0f : byte(random) / 255.0f;
        target.store_color(x, y,
                           {static_cast<std::uint8_t>(byte(random)),
                            static_cast<std::uint8_t>(byte(random)),
                            static_cast<std::uint8_t>(byte(random))},
                           alpha);
      }
    }
  };
  PixelBuffer rows_buffer(kWidth, 2, PixelFormat::rgb8());
  Rgb8PixelBufferTarget rows(rows_buffer, 0, 0);
  paint(rows);
  const CompositeSnapshot snapshot(rows, {0, 0, kWidth, 2});
  paint(rows);
  PixelBuffer pixels_buffer = rows_buffer;
  Rgb8PixelBufferTarget pixels(pixels_buffer, 0, 0);
  // Alpha is held by the target and not in the rgb8 buffer, so the second canvas needs each pixel
  // stored through its target to start out equal.
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const CompositeSample s = rows.sample_color(x, y);
      pixels.store_color(x, y, {s.r, s.g, s.b}, s.alpha);
    }
  }
  // Each fade works on the result of the one before. The partial opacity has to come first, while
  // the content still differs from the snapshot; 0 then takes the canvas back to it.
  for (float opacity : {0.3f, 0.0f, 1.0f}) {
    fade_toward_snapshot(rows, snapshot, {0, 0, kWidth, 2}, opacity);
    ChannelRestrictedTarget<Rgb8PixelBufferTarget> unrestricted(pixels, 0);
    fade_toward_snapshot(unrestricted, snapshot, {0, 0, kWidth, 2}, opacity);
    // Colour bytes and alpha are stored apart, so both are compared, and exactly: the two routes
    // must round alike.
    ASSERT_EQ(kestro::test::stored_bytes(rows_buffer), kestro::test::stored_bytes(pixels_buffer)) << opacity;
    ASSERT_EQ(rows.alpha(), pixels.alpha()) << opacity;
  }
}

}  // namespace
}  // namespace kestro::render_detail
