// Our Gaussian blur of a real photograph against libvips' gaussblur with the same sigma.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "filters/gaussian_blur.h"

namespace kestro {
namespace {

// A 512 x 512 colour photograph shipped by Debian's python3-skimage (installed for the tests).
constexpr const char* kPhoto = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

struct VipsImageRef {
  VipsImage* image = nullptr;
  ~VipsImageRef() {
    if (image != nullptr) g_object_unref(image);
  }
};

TEST(GaussianBlurPeer, MatchesLibvipsGaussblurOnAPhoto) {
  ASSERT_TRUE(std::filesystem::exists(kPhoto)) << "missing test photo " << kPhoto;
  ASSERT_EQ(VIPS_INIT("filters_tests"), 0);
  VipsImageRef photo, rgb;
  photo.image = vips_image_new_from_file(kPhoto, "access", VIPS_ACCESS_RANDOM, nullptr);
  ASSERT_NE(photo.image, nullptr);
  ASSERT_EQ(vips_extract_band(photo.image, &rgb.image, 0, "n", 3, nullptr), 0);
  std::size_t size = 0;
  auto* rgb_bytes = static_cast<std::uint8_t*>(vips_image_write_to_memory(rgb.image, &size));
  const int width = vips_image_get_width(rgb.image);
  const int height = vips_image_get_height(rgb.image);
  ASSERT_EQ(size, static_cast<std::size_t>(width) * height * 3);
  PixelBuffer source(width, height, PixelFormat::rgba8());
  std::uint8_t* out = source.data().data();
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    out[i * 4] = rgb_bytes[i * 3];
    out[i * 4 + 1] = rgb_bytes[i * 3 + 1];
    out[i * 4 + 2] = rgb_bytes[i * 3 + 2];
    out[i * 4 + 3] = 255;
  }
  g_free(rgb_bytes);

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
    ASSERT_EQ(peer_size, size);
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
