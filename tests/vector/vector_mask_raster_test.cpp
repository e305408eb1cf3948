// Vector-mask coverage and the mask raster stored on a layer: empty and inverted paths,
// feathering with the surroundings outside the canvas, shapes beyond the canvas; the raster
// bounded by its path near the canvas against the whole-canvas raster it stands for (and where
// it holds pixels against what the mask's data says without drawing it), and a
// moved mask's raster carried along (across the canvas's edges too) against the moved path
// drawn afresh.
#include "vector/path_raster_moves.h"
#include "vector/vector_mask_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "model/layer_mask_sampling.h"
#include "vector/path_builders.h"
#include "vector/vector_mask_reference.h"

namespace kestro {
namespace {

const Rect kMaskCanvas{0, 0, 40, 30};

Layer masked(const VectorPath& path, bool invert = false, double feather = 0.0) {
  Layer layer(1, "masked", PixelBuffer(40, 30, PixelFormat::rgba8()));
  LayerVectorMask mask;
  mask.path = path;
  mask.invert = invert;
  mask.feather = feather;
  layer.set_vector_mask(mask);
  return layer;
}

// The stored coverage at (x, y): the raster, its fill elsewhere in its area, 0 beyond.
int mask_at(const LayerVectorMask& mask, int x, int y) {
  if (!mask.raster.pixels.empty() && mask.raster.bounds.contains(x, y)) {
    return *mask.raster.pixels.pixel(x - mask.raster.bounds.x, y - mask.raster.bounds.y);
  }
  return mask.raster.area.contains(x, y) ? mask.raster.beyond[0] : 0;
}

TEST(VectorMaskRaster, EmptyPathCoversEverythingOrNothingInverted) {
  for (const bool invert : {false, true}) {
    SCOPED_TRACE(invert);
    Layer layer = masked(VectorPath{}, invert);
    update_vector_mask_raster(layer, kMaskCanvas);
    const LayerVectorMask& mask = *layer.vector_mask();
    EXPECT_EQ(mask.raster.area, kMaskCanvas);
    EXPECT_TRUE(mask.raster.pixels.empty());  // the fill stands for the whole canvas
    for (int y = 0; y < kMaskCanvas.height; ++y) {
      for (int x = 0; x < kMaskCanvas.width; ++x) ASSERT_EQ(mask_at(mask, x, y), invert ? 0 : 255);
    }
  }
}

// The inverted square covers the canvas around the square; the raster holds only what the
// square's drawing reaches (10 .. 20, one pixel more right and below) and a pixel around it,
// the fill the rest.
TEST(VectorMaskRaster, InvertedSquareSpansTheCanvas) {
  Layer layer = masked(test::path_of({test::rectangle(10, 10, 20, 20)}), true);
  update_vector_mask_raster(layer, kMaskCanvas);
  const LayerVectorMask& mask = *layer.vector_mask();
  EXPECT_EQ(mask.raster.area, kMaskCanvas);
  EXPECT_EQ(mask.raster.beyond[0], 255);
  EXPECT_EQ(mask.raster.bounds, (Rect{9, 9, 13, 13}));
  EXPECT_EQ(mask_at(mask, 15, 15), 0);
  EXPECT_EQ(mask_at(mask, 5, 5), 255);
  EXPECT_EQ(mask_at(mask, 39, 29), 255);
  EXPECT_EQ(mask_at(mask, 40, 29), 0);  // beyond the canvas
}

TEST(VectorMaskRaster, SmallFeatherIsIgnored) {
  Layer layer = masked(test::path_of({test::rectangle(10, 10, 20, 20)}), false, 0.05);
  update_vector_mask_raster(layer, kMaskCanvas);
  EXPECT_EQ(layer.vector_mask()->raster.bounds, (Rect{9, 9, 13, 13}));
}

// A feather of 10 (box radii 9, 9, 10) spreads the edge up to 28 pixels, of which the rounding
// to bytes leaves less. A shape crossing the canvas's left side is blurred with its part beyond
// the canvas, so the canvas shows what a wider canvas shows there. The raster holds what the
// blurred shape shows, beyond the canvas too (for moves; no reader takes it there): the nonzero
// part of the mask drawn whole over a canvas that holds all of it, and at most a pixel more.
TEST(VectorMaskRaster, FeatherSeesTheShapeBeyondTheCanvas) {
  const VectorPath path = test::path_of({test::rectangle(-10, 5, 8, 25)});
  Layer layer = masked(path, false, 10.0);
  update_vector_mask_raster(layer, kMaskCanvas);
  Layer wide = masked(path, false, 10.0);
  update_vector_mask_raster(wide, Rect{-40, -30, 120, 90});
  const LayerVectorMask& mask = *layer.vector_mask();
  const Rect all{-60, -50, 160, 130};
  const test::WholeCanvasMask whole = test::whole_canvas_mask(mask, all);
  int left = all.width, top = all.height, right = 0, bottom = 0;
  for (int y = 0; y < all.height; ++y) {
    for (int x = 0; x < all.width; ++x) {
      if (whole.at(all.x + x, all.y + y) == 0) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x + 1);
      bottom = std::max(bottom, y + 1);
    }
  }
  const Rect shows{all.x + left, all.y + top, right - left, bottom - top};
  EXPECT_EQ(intersect_rect(mask.raster.bounds, shows), shows);
  EXPECT_LE(shows.x - mask.raster.bounds.x, 1);
  EXPECT_LE(shows.y - mask.raster.bounds.y, 1);
  EXPECT_LE(mask.raster.bounds.x + mask.raster.bounds.width - shows.x - shows.width, 1);
  EXPECT_LE(mask.raster.bounds.y + mask.raster.bounds.height - shows.y - shows.height, 1);
  for (int y = 0; y < kMaskCanvas.height; ++y) {
    for (int x = 0; x < kMaskCanvas.width; ++x) {
      ASSERT_EQ(mask_at(mask, x, y), mask_at(*wide.vector_mask(), x, y)) << x << "," << y;
    }
  }
  EXPECT_GT(mask_at(mask, 0, 15), mask_at(mask, 20, 15));
  EXPECT_GT(mask_at(mask, 20, 15), 0);
}

// Beyond the margin around the canvas that a raster is drawn over, and the blur's reach.
TEST(VectorMaskRaster, ShapeBeyondTheFeatherReachStoresNothing) {
  for (const double feather : {0.0, 10.0}) {
    SCOPED_TRACE(feather);
    constexpr double kFar = 40 + kVectorMaskRasterMargin + 30;
    Layer layer = masked(test::path_of({test::rectangle(kFar, 100, kFar + 10, 110)}), false, feather);
    update_vector_mask_raster(layer, kMaskCanvas);
    EXPECT_TRUE(layer.vector_mask()->raster.bounds.empty());
    EXPECT_TRUE(layer.vector_mask()->raster.pixels.empty());
  }
}

TEST(VectorMaskRaster, LayerWithoutMaskIsLeftAlone) {
  Layer layer(1, "plain", PixelBuffer(4, 4, PixelFormat::rgba8()));
  update_vector_mask_raster(layer, kMaskCanvas);
  EXPECT_FALSE(layer.vector_mask());
}

struct PathCase {
  const char* name;
  VectorPath path;
};

// Shapes inside the canvas, across its corner, just beyond it (within a feather's reach),
// cut out of everything, cut out and intersected, and none.
std::vector<PathCase> path_cases() {
  return {
      {"ellipse inside", test::path_of({test::ellipse(8.3, 6.1, 30.7, 23.45)})},
      {"ellipse across the corner", test::path_of({test::ellipse(-9.3, -4.7, 14.2, 12.6)})},
      {"ellipse beyond the right side", test::path_of({test::ellipse(43.5, 5, 55, 15)})},
      {"subtracted first", test::path_of({test::rectangle(5.5, 5, 20, 20.25, 0, 2)})},
      {"subtracted, then intersected",
       test::path_of({test::rectangle(5.5, 5, 20, 20.25, 0, 2), test::ellipse(0, 0, 30, 25, 1, 3)})},
      {"empty", VectorPath{}},
  };
}

std::string case_name(const std::string& path, bool invert, double feather, int density) {
  return path + (invert ? ", inverted" : "") + ", feather " + std::to_string(feather) +
         ", density " + std::to_string(density);
}

// The mask as the layer samples it, over the canvas and 8 pixels around it, against the raster
// spanning the whole canvas that the engine once stored for it.
void expect_samples_as_whole_canvas(const Layer& layer, Rect canvas) {
  const LayerVectorMask& mask = *layer.vector_mask();
  const test::WholeCanvasMask whole = test::whole_canvas_mask(mask, canvas);
  int wrong = 0;
  for (int y = canvas.y - 8; y < canvas.y + canvas.height + 8; ++y) {
    for (int x = canvas.x - 8; x < canvas.x + canvas.width + 8; ++x) {
      const float got = vector_mask_alpha_at(layer, x, y);
      const float want = whole.alpha(mask, x, y);
      if (got != want && ++wrong <= 4) ADD_FAILURE() << "at " << x << "," << y << ": " << got << " for " << want;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(VectorMaskRaster, BoundedRasterSamplesAsTheWholeCanvasRaster) {
  for (const PathCase& c : path_cases()) {
    for (const bool invert : {false, true}) {
      for (const double feather : {0.0, 3.0}) {
        for (const int density : {255, 128}) {
          SCOPED_TRACE(case_name(c.name, invert, feather, density));
          Layer layer = masked(c.path, invert, feather);
          LayerVectorMask mask = *layer.vector_mask();
          mask.density = std::uint8_t(density);
          layer.set_vector_mask(mask);
          update_vector_mask_raster(layer, kMaskCanvas);
          expect_samples_as_whole_canvas(layer, kMaskCanvas);
          // The raster holds no more than what the path's points span, grown by the blur's
          // reach and two pixels, whatever the fill around it.
          std::size_t most = 0;
          if (const auto box = c.path.bounds()) {
            const std::array<int, 3> radii = mask_feather_box_radii(feather);
            const double grow = feather > 0 ? 2.0 * (radii[0] + radii[1] + radii[2] + 2) : 4.0;
            most = std::size_t(((*box)[2] - (*box)[0] + grow + 1) * ((*box)[3] - (*box)[1] + grow + 1));
          }
          EXPECT_LE(layer.vector_mask()->raster.pixels.byte_size(), most);
          // Where the raster holds pixels is what the mask's data says, worked out without
          // drawing it: exactly for a sharp mask, and no more than that for a feathered one,
          // whose blur leaves the colour beyond over part of it.
          const PathRaster& raster = layer.vector_mask()->raster;
          const Rect reach = vector_mask_raster_reach(*layer.vector_mask(), kMaskCanvas);
          const Rect held = raster.pixels.empty() ? Rect{} : raster.bounds;
          if (feather == 0.0) {
            EXPECT_EQ(held, reach.empty() ? Rect{} : reach);
          } else if (!held.empty()) {
            EXPECT_EQ(intersect_rect(held, reach), held);
          }
        }
      }
    }
  }
}

// A 1200 x 900 pixel inverted mask on a 6000 x 4000 canvas stores what its ellipse covers, not
// the canvas.
TEST(VectorMaskRaster, AnInvertedMasksRasterCostsWhatItsPathCovers) {
  Layer layer = masked(test::path_of({test::ellipse(1000, 800, 2200, 1700)}), true, 8.0);
  update_vector_mask_raster(layer, Rect{0, 0, 6000, 4000});
  const LayerVectorMask& mask = *layer.vector_mask();
  EXPECT_EQ(mask.raster.beyond[0], 255);
  EXPECT_LE(mask.raster.pixels.byte_size(), std::size_t{1250} * 950);
  EXPECT_EQ(mask_at(mask, 1600, 1250), 0);
  EXPECT_EQ(mask_at(mask, 10, 10), 255);
}

// A path reaching thousands of pixels past every side of a 300 x 200 canvas stores its raster
// over the canvas and the margin around it only, and samples there as the whole-canvas raster.
TEST(VectorMaskRaster, APathFarPastTheCanvasCostsWhatLiesNearIt) {
  const Rect canvas{0, 0, 300, 200};
  for (const bool invert : {false, true}) {
    SCOPED_TRACE(invert);
    Layer layer = masked(test::path_of({test::ellipse(-5000.5, -4000.25, 5300.75, 4200.5)}), invert, 8.0);
    update_vector_mask_raster(layer, canvas);
    const std::size_t zone = std::size_t(300 + 2 * kVectorMaskRasterMargin) * std::size_t(200 + 2 * kVectorMaskRasterMargin);
    EXPECT_LE(layer.vector_mask()->raster.pixels.byte_size(), zone);
    EXPECT_EQ(layer.vector_mask()->raster.bounds, vector_mask_raster_reach(*layer.vector_mask(), canvas));
    expect_samples_as_whole_canvas(layer, canvas);
  }
}

// A mask moved as the editor moves it: the path moved, kept on the points a file of the
// canvas holds and on the drawing grid where the file allows, the raster bounds offset; the
// raster carried along when move_vector_mask_raster can, else drawn again.
LayerVectorMask moved_mask(const LayerVectorMask& before, int dx, int dy, Rect canvas) {
  LayerVectorMask moved = before;
  translate_vector_path(moved.path, dx, dy);
  store_path_coordinates(moved.path, canvas.width, canvas.height);
  keep_moved_path_on_drawing_grid(before.path, moved.path, dx, dy, canvas.width, canvas.height);
  moved.raster.bounds.x += dx;
  moved.raster.bounds.y += dy;
  Layer layer = masked(VectorPath{});
  layer.set_vector_mask(moved);
  if (!move_vector_mask_raster(layer, before, dx, dy, canvas)) update_vector_mask_raster(layer, canvas);
  return *layer.vector_mask();
}

// Random walks of masks on a canvas of odd sides (whose fixed-point steps are no grid's) that
// stay inside it, cross its edges and come back, one of them reaching far past its right edge:
// after every move the mask samples as the whole canvas raster of its moved path. The raster
// was carried along in most moves, across the edges too, and drawn again in those that bring a
// part of the path into view that lay beyond the margin it was drawn over.
TEST(VectorMaskRaster, AMovedRasterIsTheMovedPathsRaster) {
  const Rect canvas{0, 0, 97, 61};
  std::mt19937 random(72);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  constexpr double kFarRight = 97 + kVectorMaskRasterMargin + 150.7;
  const struct {
    const char* name;
    VectorPath path;
  } shapes[] = {
      {"ellipse", test::path_of({test::ellipse(30.3, 20.1, 52.7, 37.45)})},
      {"ring", test::path_of({test::ellipse(20.2, 12.9, 60.6, 44.1), test::ellipse(31, 22.5, 44.75, 33.3, 0, 0)})},
      {"subtracted first", test::path_of({test::ellipse(30.3, 20.1, 52.7, 37.45, 0, 2)})},
      {"long ellipse", test::path_of({test::ellipse(-20.3, 10.1, kFarRight, 50.45)})},
  };
  int carried = 0;
  int carried_across = 0;
  int drawn = 0;
  for (const auto& shape : shapes) {
    for (const bool invert : {false, true}) {
      for (const double feather : {0.0, 2.5}) {
        SCOPED_TRACE(case_name(shape.name, invert, feather, 200));
        Layer layer = masked(shape.path, invert, feather);
        LayerVectorMask mask = *layer.vector_mask();
        mask.density = 200;
        store_path_coordinates(mask.path, canvas.width, canvas.height);
        layer.set_vector_mask(mask);
        update_vector_mask_raster(layer, canvas);
        int far_x = 0;
        int far_y = 0;
        for (int step = 0; step < 24; ++step) {
          // Small steps; every eighth a long one, past the margin, and the next one back.
          int dx = pick(-3, 3);
          int dy = pick(-3, 3);
          if (step % 8 == 6) {
            dx = far_x = (pick(0, 1) == 1 ? 1 : -1) * pick(kVectorMaskRasterMargin + 20, kVectorMaskRasterMargin + 120);
            dy = far_y = pick(-30, 30);
          } else if (step % 8 == 7) {
            dx = -far_x;
            dy = -far_y;
          }
          const LayerVectorMask before = *layer.vector_mask();
          const LayerVectorMask moved = moved_mask(before, dx, dy, canvas);
          const bool kept = moved.raster.pixels.storage_identity() == before.raster.pixels.storage_identity();
          const std::optional<std::array<double, 4>> box = moved.path.bounds();
          const bool across = box && ((*box)[0] < 0 || (*box)[1] < 0 || (*box)[2] > canvas.width ||
                                      (*box)[3] > canvas.height);
          (kept ? carried : drawn)++;
          carried_across += kept && across;
          layer.set_vector_mask(moved);
          SCOPED_TRACE(step);
          expect_samples_as_whole_canvas(layer, canvas);
        }
      }
    }
  }
  EXPECT_GT(carried, 300);
  EXPECT_GT(carried_across, 100);
  EXPECT_GT(drawn, 4);
}

// A path the file's steps took off the drawing grid is put back on it where the file holds a
// point there. Along a drag of 300 steps on a 6000 x 4000 canvas, where each move's step adds a
// little to where the file keeps the points, each coordinate draws where the one before drew,
// moved by whole pixels, is the point the file holds nearest that drawing-grid point (so within
// half a grid step and half a file step of the move), and is the point one move of the whole
// drag from the start gives.
TEST(VectorMaskRaster, MovedPointsGoBackOnTheDrawingGrid) {
  const int width = 6000;
  const int height = 4000;
  VectorPath before = test::path_of({test::ellipse(1000.3, 800, 2200, 1700.7)});
  store_path_coordinates(before, width, height);
  const VectorPath start = before;
  int total_x = 0;
  int total_y = 0;
  const int steps[][2] = {{3, -2}, {1, 4}, {-2, 1}, {5, 3}, {2, -1}};
  int nudged = 0;
  for (int i = 0; i < 300; ++i) {
    const int dx = steps[i % 5][0];
    const int dy = steps[i % 5][1];
    VectorPath moved = before;
    translate_vector_path(moved, dx, dy);
    store_path_coordinates(moved, width, height);
    const VectorPath stored = moved;
    keep_moved_path_on_drawing_grid(before, moved, dx, dy, width, height);
    nudged += !(stored == moved);
    for (std::size_t k = 0; k < moved.subpaths[0].anchors.size(); ++k) {
      const PathAnchor& a = before.subpaths[0].anchors[k];
      const PathAnchor& b = moved.subpaths[0].anchors[k];
      for (const auto& [from, to, delta, side] :
           {std::tuple{a.x, b.x, dx, width}, std::tuple{a.in_x, b.in_x, dx, width},
            std::tuple{a.out_x, b.out_x, dx, width}, std::tuple{a.y, b.y, dy, height},
            std::tuple{a.in_y, b.in_y, dy, height}, std::tuple{a.out_y, b.out_y, dy, height}}) {
        ASSERT_EQ(std::llround(to * 256), std::llround(from * 256) + 256 * delta) << i << " " << k;
        ASSERT_EQ(path_coordinate_as_stored(to, side), to);
        ASSERT_LE(std::abs(to - (from + delta)), 1.0 / 512.0 + 0.5 * side / 16777216.0);
      }
    }
    before = moved;
    total_x += dx;
    total_y += dy;
    VectorPath at_once = start;
    translate_vector_path(at_once, total_x, total_y);
    store_path_coordinates(at_once, width, height);
    keep_moved_path_on_drawing_grid(start, at_once, total_x, total_y, width, height);
    ASSERT_EQ(at_once, moved) << i;
  }
  EXPECT_GT(nudged, 0);
}

}  // namespace
}  // namespace kestro
