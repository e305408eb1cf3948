// Plastic Wrap: what leaves an image as it is, and what shades it.
#include "filters/plastic_wrap.h"

#include <gtest/gtest.h>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

TEST(PlasticWrap, FlatSinglePixelAndTransparentImagesComeBackUnchanged) {
  const PixelBuffer flat = test::rgba_image(7, 5, [](int, int) -> std::array<std::uint8_t, 4> { return {90, 120, 30, 200}; });
  const PixelBuffer single = test::rgba_image(1, 1, [](int, int) -> std::array<std::uint8_t, 4> { return {1, 2, 3, 4}; });
  const PixelBuffer clear = test::rgba_image(4, 4, [](int x, int) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(x * 60), 5, 5, 0};
  });
  for (const PixelBuffer* image : {&flat, &single, &clear}) {
    for (const int smoothness : {1, 15}) {
      const Rect bounds{2, 3, image->width(), image->height()};
      const FilterRenderResult out = render_plastic_wrap(*image, bounds, 20, 7, smoothness, nullptr);
      EXPECT_EQ(out.bounds, bounds);
      EXPECT_EQ(test::bytes(out.pixels), test::bytes(*image));
    }
  }
  test::ProgressRecorder recorder;
  render_plastic_wrap(clear, {0, 0, 4, 4}, 9, 7, 5, &recorder.progress);
  EXPECT_EQ(recorder.reports.back(), (std::tuple<int, int, int>{1, 1, 0}));
}

TEST(PlasticWrap, SlopesShadeAndHighlightsLightenKeepingAlpha) {
  // A bright square on a dark ground: the shading (up to +-112) darkens or lightens the slopes
  // even without highlights, and the highlight only ever lightens.
  const PixelBuffer square = test::rgba_image(12, 12, [](int x, int y) -> std::array<std::uint8_t, 4> {
    const std::uint8_t v = x >= 4 && x < 8 && y >= 4 && y < 8 ? 220 : 40;
    return {v, v, v, static_cast<std::uint8_t>(x == 0 ? 0 : 255)};
  });
  const FilterRenderResult plain = render_plastic_wrap(square, {0, 0, 12, 12}, 0, 7, 5, nullptr);
  const FilterRenderResult lit = render_plastic_wrap(square, {0, 0, 12, 12}, 20, 7, 5, nullptr);
  EXPECT_NE(test::bytes(plain.pixels), test::bytes(square));
  bool lighter = false;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      EXPECT_EQ(plain.pixels.pixel(x, y)[3], square.pixel(x, y)[3]);
      EXPECT_GE(lit.pixels.pixel(x, y)[0], plain.pixels.pixel(x, y)[0]);
      lighter = lighter || lit.pixels.pixel(x, y)[0] > plain.pixels.pixel(x, y)[0];
    }
  }
  EXPECT_TRUE(lighter);
  // Far from the square the relief is flat: those pixels keep their colour.
  EXPECT_EQ(plain.pixels.pixel(11, 0)[0], 40);
  EXPECT_THROW(render_plastic_wrap(square, {0, 0, 12, 12}, 21, 7, 5, nullptr), std::invalid_argument);
  EXPECT_THROW(render_plastic_wrap(square, {0, 0, 12, 12}, 9, 0, 5, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace kestro
