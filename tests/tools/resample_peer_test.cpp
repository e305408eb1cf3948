// The resampler against libvips' resize with the same (linear) kernel on a photograph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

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

}  // namespace
}  // namespace kestro
