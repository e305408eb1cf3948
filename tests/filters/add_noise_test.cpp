// The Add Noise renderer.
#include "filters/add_noise.h"

#include <gtest/gtest.h>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

TEST(AddNoise, ReproducibleBoundedAndIndependentOfThePosition) {
  // Mid grey leaves room on both sides: even the wider limit of 102 keeps values within 26 to 230,
  // so clamping at 0 or 255 cannot hide an overshoot. Alpha runs from 0 to 39 with the column, so
  // a changed or swapped alpha shows.
  const PixelBuffer grey = test::rgba_image(40, 30, [](int x, int) -> std::array<std::uint8_t, 4> {
    return {128, 128, 128, static_cast<std::uint8_t>(x)};
  });
  const auto at = [&](Rect bounds, bool gaussian, bool mono, int seed) {
    return test::bytes(render_add_noise(grey, bounds, 20, gaussian, mono, seed, nullptr).pixels);
  };
  const Rect origin{0, 0, 40, 30};
  // With the same seed, moving the bounds must not change a byte; only the seed picks the noise.
  EXPECT_EQ(at(origin, false, false, 1), at({500, -20, 40, 30}, false, false, 1));
  EXPECT_NE(at(origin, false, false, 1), at(origin, false, false, 2));
  for (const bool gaussian : {false, true}) {
    for (const bool mono : {false, true}) {
      SCOPED_TRACE(testing::Message() << gaussian << mono);
      const auto out = at(origin, gaussian, mono, 7);
      // One pixel with unequal channels sets this, so mono noise must shift all three channels
      // alike in every pixel.
      bool channels_differ = false;
      for (std::size_t i = 0; i < out.size(); i += 4) {
        const int limit = gaussian ? 102 : 51;  // 2.55 x 20, twice for the Gaussian sum
        for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(out[i + c] - 128), limit);
        EXPECT_EQ(out[i + 3], grey.data()[i + 3]);
        if (out[i] != out[i + 1] || out[i] != out[i + 2]) channels_differ = true;
      }
      EXPECT_EQ(channels_differ, !mono);
    }
  }
  test::ProgressRecorder recorder;
  // An image without pixels still reports progress exactly once.
  const auto empty = render_add_noise(PixelBuffer(0, 0, PixelFormat::rgba8()), {}, 10, false, false, 1, &recorder.progress);
  EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{1, 1, 10}}));
  // Each call has one bad argument, an amount of 0.05 or a seed of -1.
  EXPECT_THROW(render_add_noise(grey, origin, 0.05, false, false, 1, nullptr), std::invalid_argument);
  EXPECT_THROW(render_add_noise(grey, origin, 10, false, false, -1, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace kestro
