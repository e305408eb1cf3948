// The resamplers against libvips' resize with the same (linear) kernel on a photograph and on
// fine stripes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "tools/resample.h"
#include "support/vips_photo.h"

namespace kestro {
namespace {

using test::VipsImageRef;

TEST(ScalePixelsResampledPeer, FollowsLibvipsLinearResizeOnAPhoto) {
  VipsImageRef rgb;
  PixelBuffer source;
  ASSERT_NO_FATAL_FAILURE(test::open_test_photo("tools_tests", rgb, source, false));
  const int width = source.width();

  // libvips' resize shrinks with a linear kernel widened over every source pixel under the
  // target one, while ours (a preview scaler, with no prefilter) samples the four nearest;
  // it enlarges with pixel corners rather than centres aligned (a quarter of a source pixel
  // apart at twice the size). libvips' affine transform with its bilinear interpolator and
  // the centres aligned is the same operation as ours, up to its fixed-point weights.
  struct Case {
    int target;
    double resize_limit;
    double affine_limit;
  };
  for (const Case c : {Case{1000, 3.0, 0.1}, Case{700, 4.0, 0.1}, Case{384, 1.5, 0.1}, Case{256, 2.5, 0.1}}) {
    SCOPED_TRACE(c.target);
    const double scale = double(c.target) / width;
    const PixelBuffer ours = scale_pixels_resampled(source, c.target, c.target);
    VipsImageRef resized, turned;
    ASSERT_EQ(vips_resize(rgb.image, &resized.image, scale, "kernel", VIPS_KERNEL_LINEAR, nullptr), 0);
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
    const double offset = 0.5 * scale - 0.5;  // output x + 0.5 = scale (input x + 0.5)
    VipsArrayInt* area = vips_array_int_newv(4, 0, 0, c.target, c.target);
    const int affine = vips_affine(rgb.image, &turned.image, scale, 0.0, 0.0, scale, "interpolate",
                                   bilinear, "odx", offset, "ody", offset, "oarea", area, "extend",
                                   VIPS_EXTEND_COPY, nullptr);
    vips_area_unref(VIPS_AREA(area));
    g_object_unref(bilinear);
    ASSERT_EQ(affine, 0);
    for (VipsImage* peer_image : {resized.image, turned.image}) {
      ASSERT_EQ(vips_image_get_width(peer_image), c.target);
    }
    struct Peer {
      const char* name;
      VipsImage* image;
      double limit;
    };
    for (const Peer& peer_case : {Peer{"resize (linear kernel)", resized.image, c.resize_limit},
                                  Peer{"affine (bilinear, centres aligned)", turned.image, c.affine_limit}}) {
      std::size_t peer_size = 0;
      auto* peer = static_cast<std::uint8_t*>(vips_image_write_to_memory(peer_case.image, &peer_size));
      ASSERT_EQ(peer_size, ours.byte_size());
      double total = 0;
      int largest = 0;
      for (std::size_t i = 0; i < peer_size; ++i) {
        const int d = std::abs(int{ours.const_bytes()[i]} - int{peer[i]});
        total += d;
        largest = std::max(largest, d);
      }
      g_free(peer);
      const double mean = total / double(peer_size);
      std::printf("resample %d to %d vs libvips %s: mean |difference| %.3f (largest %d)\n", width,
                  c.target, peer_case.name, mean, largest);
      EXPECT_LT(mean, peer_case.limit) << peer_case.name;
    }
  }
}

// libvips' resize of rgb8 pixels by (sx, sy) with the linear kernel, as rgb8 pixels.
PixelBuffer vips_linear_resize(VipsImage* image, int width, int height) {
  VipsImageRef resized;
  const double sx = double(width) / vips_image_get_width(image);
  const double sy = double(height) / vips_image_get_height(image);
  PixelBuffer out(width, height, PixelFormat::rgb8());
  if (vips_resize(image, &resized.image, sx, "vscale", sy, "kernel", VIPS_KERNEL_LINEAR, nullptr) != 0) {
    ADD_FAILURE() << vips_error_buffer();
    return out;
  }
  std::size_t size = 0;
  auto* bytes = static_cast<std::uint8_t*>(vips_image_write_to_memory(resized.image, &size));
  EXPECT_EQ(size, out.byte_size());
  if (size == out.byte_size()) std::copy_n(bytes, size, out.data().data());
  g_free(bytes);
  return out;
}

double peer_psnr(const PixelBuffer& a, const PixelBuffer& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.byte_size(); ++i) {
    const double d = double(a.data()[i]) - double(b.data()[i]);
    squares += d * d;
  }
  return squares == 0 ? 999.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.byte_size()) / squares);
}

TEST(ScalePixelsPrefilteredPeer, ShrinksPastHalfLikeLibvipsLinearResize) {
  VipsImageRef rgb;
  PixelBuffer photo;
  ASSERT_NO_FATAL_FAILURE(test::open_test_photo("tools_tests", rgb, photo, false));
  // One-pixel stripes across and down, where a sampling resampler aliases most.
  PixelBuffer stripes(401, 400, PixelFormat::rgb8());
  for (int y = 0; y < stripes.height(); ++y) {
    for (int x = 0; x < stripes.width(); ++x) {
      std::uint8_t* p = stripes.pixel(x, y);
      p[0] = p[2] = x % 2 == 0 ? 0 : 255;
      p[1] = y % 2 == 0 ? 0 : 255;
    }
  }
  VipsImageRef striped;
  striped.image = vips_image_new_from_memory_copy(std::as_const(stripes).data().data(), stripes.byte_size(), stripes.width(),
                                                  stripes.height(), 3, VIPS_FORMAT_UCHAR);
  ASSERT_NE(striped.image, nullptr);
  struct Case {
    const char* name;
    VipsImage* peer_source;
    const PixelBuffer* source;
    int width, height;
    double least_db;
  };
  const Case cases[] = {
      {"photo 2.56x", rgb.image, &photo, 200, 200, 45.0},  {"photo 4x", rgb.image, &photo, 128, 128, 40.0},
      {"photo 8.5x", rgb.image, &photo, 60, 60, 40.0},     {"stripes 2.36x", striped.image, &stripes, 170, 170, 40.0},
      {"stripes 4x", striped.image, &stripes, 100, 100, 35.0}, {"stripes 6.7x", striped.image, &stripes, 60, 60, 35.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelBuffer peer = vips_linear_resize(c.peer_source, c.width, c.height);
    const double prefiltered = peer_psnr(scale_pixels_prefiltered(*c.source, c.width, c.height), peer);
    const double bilinear = peer_psnr(scale_pixels_resampled(*c.source, c.width, c.height), peer);
    std::printf("%s against libvips' linear resize: prefiltered %.1f dB, bilinear %.1f dB\n", c.name, prefiltered,
                bilinear);
    EXPECT_GE(prefiltered, c.least_db);
  }
}

}  // namespace
}  // namespace kestro
