// The feathered vector-mask raster against a model of its definition: the hard coverage of
// the mask over the canvas grown by the margin a raster is drawn over and the blur reach, entered as a 16-bit plane, blurred with
// the feather's box radii, brought back to bytes rounding to nearest and cut to the canvas.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "model/mask_feather.h"
#include "vector/path_builders.h"
#include "vector/vector_mask_raster.h"

namespace kestro {
namespace {

TEST(MaskFeatherValues, FeatheredMaskMatchesThePlaneModel) {
  const Rect canvas{0, 0, 48, 36};
  // A slanted quadrilateral reaching over the left edge of the canvas.
  const VectorPath path = test::path_of({test::polygon({{-6.5, 4.25}, {30.5, 2.0}, {41.75, 30.5}, {3.0, 33.0}})});
  for (const double feather : {0.3, 1.2, 3.5}) {
    SCOPED_TRACE(feather);
    Layer layer(1, "masked", PixelBuffer(48, 36, PixelFormat::rgba8()));
    LayerVectorMask mask;
    mask.path = path;
    mask.feather = feather;
    layer.set_vector_mask(mask);
    update_vector_mask_raster(layer, canvas);
    const LayerVectorMask& got = *layer.vector_mask();

    const std::array<int, 3> radii = mask_feather_box_radii(feather);
    const int b = radii[0] + radii[1] + radii[2];
    const int m = kVectorMaskRasterMargin + b;
    const Rect wide{canvas.x - m, canvas.y - m, canvas.width + 2 * m, canvas.height + 2 * m};
    const CoverageBuffer hard = rasterize_vector_mask_coverage(mask, wide);
    // The expected bytes over the canvas (0 where the stored raster has no pixel).
    std::vector<int> want(std::size_t(canvas.width) * canvas.height, 0);
    if (b == 0) {
      for (int y = hard.bounds.y; y < hard.bounds.y + hard.bounds.height; ++y) {
        for (int x = hard.bounds.x; x < hard.bounds.x + hard.bounds.width; ++x) {
          if (canvas.contains(x, y)) want[std::size_t(y) * canvas.width + x] = hard.coverage.pixel(x - hard.bounds.x, y - hard.bounds.y)[0];
        }
      }
    } else {
      const Rect p = intersect_rect({hard.bounds.x - b, hard.bounds.y - b, hard.bounds.width + 2 * b,
                                     hard.bounds.height + 2 * b}, wide);
      std::vector<std::uint16_t> plane(std::size_t(p.width) * p.height, 0);
      for (int y = hard.bounds.y; y < hard.bounds.y + hard.bounds.height; ++y) {
        for (int x = hard.bounds.x; x < hard.bounds.x + hard.bounds.width; ++x) {
          plane[std::size_t(y - p.y) * p.width + (x - p.x)] =
              std::uint16_t(hard.coverage.pixel(x - hard.bounds.x, y - hard.bounds.y)[0] * 257);
        }
      }
      mask_feather_blur(plane, p.width, p.height, radii);
      for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
          if (!p.contains(x, y)) continue;
          want[std::size_t(y) * canvas.width + x] = (plane[std::size_t(y - p.y) * p.width + (x - p.x)] + 128) / 257;
        }
      }
    }
    int wrong = 0;
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        const int g = got.raster.bounds.contains(x, y)
                          ? got.raster.pixels.pixel(x - got.raster.bounds.x, y - got.raster.bounds.y)[0]
                          : 0;
        if (g != want[std::size_t(y) * canvas.width + x] && ++wrong <= 4) {
          ADD_FAILURE() << "pixel " << x << "," << y << " got " << g << " expected "
                        << want[std::size_t(y) * canvas.width + x];
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace kestro
