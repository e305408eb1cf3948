// Our Gaussian blur of a real photograph against libvips' gaussblur with the same sigma.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "filters/gaussian_blur.h"
#include "support/vips_photo.h"

namespace kestro {
namespace {

using test::VipsImageRef;

TEST(GaussianBlurPeer, MatchesLibvipsGaussblurOnAPhoto) {
  VipsImageRef rgb;
  PixelBuffer source;
  ASSERT_NO_FATAL_FAILURE(test::open_test_photo("filters_tests", rgb, source, true));
  const int width = source.width();
  const int height = source.height();

  // Kernel plans below radius 8 are hand-tuned rows, the recursive filter approximates the
  // Gaussian above; libvips samples the Gaussian exactly (float kernel, cut at amplitude 0.001).
  struct Case {
    double radius;
    double mean_limit;
  };
  for (const Case c : {Case{1.0, 1.5}, Case{2.0, 1.0}, Case{5.0, 1.0}, Case{20.0, 1.0}}) {
    SCOPED_TRACE(c.radius);
    const FilterRenderResult ours = render_photoshop_gaussian_blur(source, Rect::from_size(width, height), c.radius, nullptr);
    VipsImageRef blurred;
    ASSERT_EQ(vips_gaussblur(rgb.image, &blurred.image, c.radius, "min_ampl", 0.001, "precision",
                             VIPS_PRECISION_FLOAT, nullptr), 0);
    VipsImageRef bytes;
    ASSERT_EQ(vips_cast(blurred.image, &bytes.image, VIPS_FORMAT_UCHAR, nullptr), 0);
    std::size_t peer_size = 0;
    auto* peer = static_cast<std::uint8_t*>(vips_image_write_to_memory(bytes.image, &peer_size));
    ASSERT_EQ(peer_size, std::size_t(width) * std::size_t(height) * 3);
    // The edges are repeated on both sides, but the recursive filter starts from its end
    // samples rather than from a repeated border: the 3-sigma frame is reported on its own.
    const int frame = static_cast<int>(std::ceil(3 * c.radius));
    double total = 0, inner_total = 0;
    int largest = 0, inner_largest = 0;
    std::size_t inner_count = 0;
    const std::uint8_t* mine = ours.pixels.data().data();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        const bool inner = x >= frame && y >= frame && x < width - frame && y < height - frame;
        for (int ch = 0; ch < 3; ++ch) {
          const int d = std::abs(int{mine[i * 4 + ch]} - int{peer[i * 3 + ch]});
          total += d;
          largest = std::max(largest, d);
          if (!inner) continue;
          inner_total += d;
          inner_largest = std::max(inner_largest, d);
          ++inner_count;
        }
      }
    }
    g_free(peer);
    const double mean = total / (3.0 * width * height);
    const double inner_mean = inner_total / static_cast<double>(inner_count);
    std::printf("gaussian radius %5.1f vs libvips gaussblur sigma %5.1f: mean |difference| %.3f (largest %d); "
                "inside the %d-pixel frame %.3f (largest %d)\n",
                c.radius, c.radius, mean, largest, frame, inner_mean, inner_largest);
    EXPECT_LT(inner_mean, c.mean_limit);
  }
}

}  // namespace
}  // namespace kestro
