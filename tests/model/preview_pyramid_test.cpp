// Tests of reduced preview documents: positions, masks, effects, the reuse of reduced
// rasters, retargeting and the cost test of effects.
#include "model/preview_pyramid.h"

#include <gtest/gtest.h>

#include <span>
#include <utility>

#include "model/layer_builders.h"
#include "model/layer_mask_sampling.h"
#include "model/layer_vector_mask.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

// Equal addresses mean two buffers share one storage. This is how the cache test tells a reused
// raster from a fresh one with the same contents.
const std::uint8_t* address(const PixelBuffer& buffer) { return buffer.const_bytes().data(); }

// The buffer takes its size from the bounds, so raster and rectangle agree before any reduction.
Layer pyramid_placed_layer(std::uint64_t id, Rect bounds) {
  Layer layer(id, "L", PixelBuffer(bounds.width, bounds.height, PixelFormat::rgba8()));
  layer.set_bounds(bounds);
  return layer;
}

// Odd sizes and negative origins make the rounding visible: halving -3 has to give -2, not the -1
// that integer division gives. Layer 1 carries a raster, a mask and a vector mask, so one build
// reduces all three.
Document pyramid_document() {
  Document document(101, 50, PixelFormat::rgba8());
  Layer layer = pyramid_placed_layer(1, {-3, 5, 5, 4});
  LayerMask mask;
  mask.bounds = {2, 3, 6, 6};
  mask.pixels = PixelBuffer(6, 6, PixelFormat::gray8());
  mask.feather = 4;
  layer.set_mask(mask);
  LayerVectorMask vector;
  vector.raster.bounds = {-3, 5, 5, 4};
  vector.raster.pixels = PixelBuffer(5, 4, PixelFormat::gray8());
  vector.feather = 2;
  layer.set_vector_mask(vector);
  LayerDropShadow shadow;
  shadow.enabled = true;
  shadow.distance = 10;
  shadow.size = 6;
  shadow.spread = 20;
  shadow.angle = 30;
  layer.layer_style().drop_shadows.push_back(shadow);
  document.add_layer(std::move(layer));

  // Layer 3 exists only inside group 2, so removing the group later removes it as well.
  Layer group = test::group_layer(2, test::tree(pyramid_placed_layer(3, {7, 7, 3, 3})));
  group.set_bounds({-3, -3, 4, 4});
  document.add_layer(std::move(group));
  return document;
}

TEST(PreviewPyramid, ReducesPositionsRastersAndEffects) {
  const Document document = pyramid_document();
  // Level 1 halves the document. The null cache makes this build reduce everything by itself.
  const Document preview = build_preview_scaled_document(document, 1, nullptr);
  // An odd extent rounds up, 101 to 51, so the last source column still has a place.
  EXPECT_EQ(preview.width(), 51);
  EXPECT_EQ(preview.height(), 25);

  const Layer& layer = *preview.find_layer(1);
  // For a layer with pixels the origin rounds down and the size rounds up, each on its own: -3
  // gives -2, 5 gives 2, width 5 gives 3 and height 4 gives 2. The size must equal that of the
  // reduced raster, so it is not taken from the rounded far edges.
  EXPECT_EQ(layer.bounds(), (Rect{-2, 2, 3, 2}));
  EXPECT_EQ(layer.pixels().width(), 3);
  EXPECT_EQ(layer.mask()->bounds, (Rect{1, 1, 3, 3}));
  EXPECT_EQ(layer.mask()->feather, 2);
  // The feather canvas is the reduced canvas, not reduced twice.
  EXPECT_EQ(layer.mask()->feather_canvas, (Rect{0, 0, 51, 25}));
  EXPECT_EQ(layer.vector_mask()->raster.bounds, (Rect{-2, 2, 3, 2}));
  EXPECT_EQ(layer.vector_mask()->feather, 1);
  // Lengths in pixels shrink with the level, distance 10 to 5 and size 6 to 3, while angle and
  // spread do not depend on the scale and stay unchanged.
  const LayerDropShadow& shadow = layer.layer_style().drop_shadows[0];
  EXPECT_EQ(shadow.distance, 5);
  EXPECT_EQ(shadow.size, 3);
  EXPECT_EQ(shadow.angle, 30);
  EXPECT_EQ(shadow.spread, 20);

  // Groups and layers without pixels keep rectangles that cover every source pixel.
  EXPECT_EQ(preview.find_layer(2)->bounds(), (Rect{-2, -2, 3, 3}));
  // Here the far edge 7 + 3 = 10 halves to 5, so the rectangle runs from 3 to 5. For the group
  // above, the edges -3 and 1 become -2 and 1, which gives width 3 where halving the size alone
  // would give 2.
  EXPECT_EQ(preview.find_layer(3)->bounds(), (Rect{3, 3, 2, 2}));

  // A layer keeps its kind when its pixels are replaced by their reduction.
  Document adjusted = document;
  // The kind is set by the constructor and the pixels are added afterwards, so the layer goes
  // through raster reduction while it is not an ordinary pixel layer.
  Layer adjustment(9, "A", LayerKind::adjustment);
  adjustment.pixels() = PixelBuffer(4, 4, PixelFormat::rgba8());
  adjusted.add_layer(std::move(adjustment));
  const Document adjusted_preview = build_preview_scaled_document(adjusted, 1, nullptr);
  const Layer& reduced = *adjusted_preview.find_layer(9);
  EXPECT_EQ(reduced.kind(), LayerKind::adjustment);
  EXPECT_EQ(reduced.pixels().width(), 2);

  // Level 0 means full size, so the document keeps its width of 101.
  EXPECT_EQ(build_preview_scaled_document(document, 0, nullptr).width(), 101);
  // The factor 2^40 does not fit a 32-bit integer, so the level must not be used as a plain int
  // shift. Sizes stop at 1, and the origin -3 still rounds down to -1 instead of reaching 0.
  const Document far = build_preview_scaled_document(document, 40, nullptr);
  EXPECT_EQ(far.width(), 1);
  EXPECT_EQ(far.find_layer(1)->bounds(), (Rect{-1, 0, 1, 1}));
}

TEST(PreviewPyramid, CacheReusesReducedRasters) {
  Document document = pyramid_document();
  PreviewScaleCache cache;
  // Nothing is written between the two builds, so the second one has to take all three rasters of
  // layer 1 from the cache.
  const Document first = build_preview_scaled_document(document, 2, &cache);
  const Document second = build_preview_scaled_document(document, 2, &cache);
  const Layer& a = *first.find_layer(1);
  const Layer& b = *second.find_layer(1);
  EXPECT_EQ(address(a.pixels()), address(b.pixels()));
  EXPECT_EQ(address(a.mask()->pixels), address(b.mask()->pixels));
  EXPECT_EQ(address(a.vector_mask()->raster.pixels), address(b.vector_mask()->raster.pixels));

  const Document other_level = build_preview_scaled_document(document, 1, &cache);
  // The first preview still owns its raster, so that storage cannot have been freed and given out
  // again at the same address. A different address therefore proves a separate reduction.
  EXPECT_NE(address(other_level.find_layer(1)->pixels()), address(a.pixels()));
  EXPECT_EQ(cache.level, 1);

  // A written layer is reduced again; removed layers and released rasters leave the cache.
  document.find_layer(3)->pixels().clear(9);
  // Only the vector mask of layer 1 is released. Its pixels are left alone, so their level 1
  // reduction stays valid.
  document.find_layer(1)->clear_vector_mask();
  document.remove_layer(2);
  const Document after = build_preview_scaled_document(document, 1, &cache);
  EXPECT_EQ(cache.surfaces.count(3), 0u);
  // Slot 2 belongs to the vector mask. The entry of layer 1 survives, but this slot may no longer
  // hold on to the source raster.
  EXPECT_TRUE(cache.surfaces.at(1)[2].source.empty());
  // The level did not change since the previous build and the pixels were not written, so the same
  // reduced storage comes back.
  EXPECT_EQ(address(after.find_layer(1)->pixels()), address(other_level.find_layer(1)->pixels()));
}

// Retargeting moves an already reduced layer without touching its rasters. Each position is
// computed from the full-size source, so rounding errors do not add up over repeated moves.
TEST(PreviewPyramid, RetargetRederivesPositionsFromTheSource) {
  Layer source = pyramid_placed_layer(1, {-3, 5, 5, 4});
  LayerMask mask;
  mask.bounds = {9, 9, 2, 2};
  mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
  source.set_mask(mask);
  VectorShapeContent shape;
  shape.stroke.width = 7;
  source.set_vector_shape(shape);
  LayerVectorMask vector;
  vector.invert = true;
  vector.density = 90;
  vector.raster.bounds = {20, 20, 4, 4};
  source.set_vector_mask(vector);

  // The preview starts at positions unrelated to the source, so a rectangle left over from before
  // would show in the checks.
  Layer preview = pyramid_placed_layer(1, {0, 0, 3, 2});
  LayerMask small;
  small.bounds = {0, 0, 1, 1};
  small.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
  preview.set_mask(small);
  preview.set_vector_shape(VectorShapeContent{});
  LayerVectorMask reduced;
  reduced.raster.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
  reduced.feather = 0.5;
  preview.set_vector_mask(reduced);

  retarget_preview_scaled_layer_bounds(preview, source, 1);
  EXPECT_EQ(preview.bounds(), (Rect{-2, 2, 3, 2}));
  // The origin 9 halves down to 4 and the size 2 to 1, the size of the reduced mask raster.
  EXPECT_EQ(preview.mask()->bounds, (Rect{4, 4, 1, 1}));
  // The shape is taken over from the source as it is; its stroke width stays 7 and is not halved.
  EXPECT_EQ(preview.vector_shape()->stroke.width, 7);
  const LayerVectorMask& retargeted = *preview.vector_mask();
  EXPECT_TRUE(retargeted.invert);
  EXPECT_EQ(retargeted.density, 90);
  // Invert and density follow the source, but the feather keeps the preview's own value, which is
  // already in reduced pixels.
  EXPECT_EQ(retargeted.feather, 0.5);
  // The source origin 20 becomes 10, and 2 by 2 matches the raster the preview already holds.
  EXPECT_EQ(retargeted.raster.bounds, (Rect{10, 10, 2, 2}));

  const Rect before = preview.bounds();
  // At level 0 the call changes nothing, even though this source lies somewhere else entirely.
  retarget_preview_scaled_layer_bounds(preview, pyramid_placed_layer(1, {100, 100, 1, 1}), 0);
  EXPECT_EQ(preview.bounds(), before);
}

// An inverted vector mask's raster covers its path only, with its fill around it in the area
// it was drawn for. Reduced, it samples as the raster spanning the whole area (as the mask
// was once stored) does reduced, at every level, wherever the raster starts; a raster
// reaching past the area (as one drawn for moves across its edge does) is reduced as its part
// in the area.
TEST(PreviewPyramid, AFilledMaskReducesAsTheWholeAreaRaster) {
  // Neither 37 nor 23 is divisible by 2, 4 or 8, so at each tested level the last reduced column
  // and row cover source pixels on both sides of the area's edge.
  const Rect area{0, 0, 37, 23};
  // The rasters lie inside the area, on its origin, against its far corner (30 + 7 = 37, 18 + 5 =
  // 23), past that corner, and before the origin.
  for (const Rect bounds : {Rect{13, 7, 9, 6}, Rect{0, 0, 4, 5}, Rect{30, 18, 7, 5}, Rect{30, 18, 12, 9},
                            Rect{-5, -4, 10, 9}}) {
    LayerVectorMask bounded;
    bounded.path.subpaths.push_back({{{1, 1}, {4, 1}, {1, 4}}, true, 1, 0});
    bounded.invert = true;
    bounded.raster.area = area;
    // The fill is the value the mask has inside the area but outside its raster; the comparison
    // raster below writes the same 255 there.
    bounded.raster.beyond[0] = 255;
    bounded.raster.bounds = bounds;
    bounded.raster.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    std::span<std::uint8_t> bytes = bounded.raster.pixels.mutable_bytes();
    // The values run from 0 to 250 and neighbours differ, so a shifted raster changes the reduced
    // result. None equals the fill of 255.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 37 % 251);
    LayerVectorMask whole = bounded;  // the same coverage as one raster over the area
    // With the area cleared, this mask relies on its raster alone to cover the area.
    whole.raster.area = {};
    whole.raster.bounds = area;
    whole.raster.pixels = PixelBuffer(area.width, area.height, PixelFormat::gray8());
    // Only coordinates in the area are visited, which drops the parts of a raster that reach past
    // it. Subtracting the origin turns an area position into a raster position.
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width; ++x) {
        *whole.raster.pixels.pixel(x, y) = bounds.contains(x, y)
                                        ? *bounded.raster.pixels.pixel(x - bounds.x, y - bounds.y)
                                        : std::uint8_t{255};
      }
    }
    for (int level = 1; level <= 3; ++level) {
      SCOPED_TRACE(level);
      Document a(area.width, area.height, PixelFormat::rgba8());
      Document b(area.width, area.height, PixelFormat::rgba8());
      Layer la = pyramid_placed_layer(1, area);
      Layer lb = pyramid_placed_layer(1, area);
      la.set_vector_mask(bounded);
      lb.set_vector_mask(whole);
      a.add_layer(std::move(la));
      b.add_layer(std::move(lb));
      const Document pa = build_preview_scaled_document(a, level, nullptr);
      const Document pb = build_preview_scaled_document(b, level, nullptr);
      // The margin of two pixels on each side also compares what the masks give outside the
      // canvas.
      for (int y = -2; y < pa.height() + 2; ++y) {
        for (int x = -2; x < pa.width() + 2; ++x) {
          ASSERT_EQ(vector_mask_alpha_at(*pa.find_layer(1), x, y), vector_mask_alpha_at(*pb.find_layer(1), x, y))
              << x << "," << y << " of raster " << bounds.x << "," << bounds.y;
        }
      }
    }
  }
}

TEST(PreviewPyramid, ExpensiveEffects) {
  Layer layer = pyramid_placed_layer(1, {0, 0, 10, 10});
  EXPECT_FALSE(layer_style_preview_is_expensive(layer, {0, 0, 100, 100}));
  LayerOuterGlow glow;
  glow.enabled = true;
  glow.size = 100;
  layer.layer_style().outer_glows.push_back(glow);
  // The region is nowhere near the layer, so a glow of size 100 counts as expensive by itself,
  // before any overlap is measured.
  EXPECT_TRUE(layer_style_preview_is_expensive(layer, {5000, 5000, 10, 10}));
  // An empty region has nothing to draw and overrides even the large glow.
  EXPECT_FALSE(layer_style_preview_is_expensive(layer, {0, 0, 0, 10}));

  layer.layer_style().outer_glows[0].size = 8;  // pads 10: render bounds {-10, -10, 30, 30}
  EXPECT_TRUE(layer_style_preview_is_expensive(layer, {0, 0, 40, 40}));    // 400 of 1600
  // The overlap is still 20 by 20 = 400, but a quarter of 41 by 40 is 410. The limit is therefore
  // a quarter of the region, and reaching it exactly, as above, already counts.
  EXPECT_FALSE(layer_style_preview_is_expensive(layer, {0, 0, 41, 40}));
}

}  // namespace
}  // namespace kestro
