// Tests of the rotated crop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/document_channel.h"
#include "model/vector_shape_content.h"
#include "support/geometry_fixtures.h"
#include "tools/crop.h"

namespace kestro {
namespace {

using test::patterned_layer;
using test::patterned_mask;

constexpr EditColor kFill{10, 20, 30, 255};

TEST(RotatedCrop, TinyAnglesCropAxisAligned) {
  Document document(20, 20, PixelFormat::rgb8());
  document.add_layer(patterned_layer(1, {0, 0, 20, 20}, PixelFormat::rgb8(), "Background"));
  Document axis_aligned = document;
  ASSERT_TRUE(crop_document(document, Rect{-2, 3, 10, 10}, 0.005, kFill));
  ASSERT_TRUE(crop_document(axis_aligned, Rect{-2, 3, 10, 10}, kFill));
  test::expect_same_document(document, axis_aligned);
}

TEST(RotatedCrop, HalfTurnReversesPixelsMasksAndChannels) {
  Document document(8, 6, PixelFormat::rgba8());
  const Layer rgb = patterned_layer(1, {0, 0, 8, 6}, PixelFormat::rgb8());
  document.add_layer(rgb);
  Layer inner = patterned_layer(2, {1, 2, 3, 2});
  inner.set_mask(patterned_mask({2, 1, 4, 3}));
  document.add_layer(inner);
  Layer group(3, "group", LayerKind::group);
  group.add_child(patterned_layer(4, {0, 0, 2, 2}));
  group.set_mask(patterned_mask({5, 0, 3, 2}, 255));
  document.add_layer(group);
  const PixelBuffer spot = test::patterned_pixels(8, 6, PixelFormat::gray8());
  document.add_channel(DocumentChannel(1, "spot", DocumentChannelKind::spot, spot));

  ASSERT_TRUE(crop_document(document, Rect{0, 0, 8, 6}, 180.0, kFill));

  const Layer& turned = *document.find_layer(1);
  ASSERT_EQ(turned.pixels().format(), PixelFormat::rgba8());  // not the background: gains alpha
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t* p = turned.pixels().pixel(x, y);
      const std::uint8_t* q = rgb.pixels().pixel(7 - x, 5 - y);
      ASSERT_EQ(std::vector<std::uint8_t>(p, p + 3), std::vector<std::uint8_t>(q, q + 3)) << x << "," << y;
      ASSERT_EQ(p[3], 255);
    }
  }
  // A layer inside the canvas keeps its size: no pixel of rounding noise around it.
  const Layer& small = *document.find_layer(2);
  EXPECT_EQ(small.bounds(), (Rect{4, 2, 3, 2}));
  EXPECT_EQ(small.pixels().pixel(0, 0)[1], inner.pixels().pixel(2, 1)[1]);
  EXPECT_EQ(small.mask()->bounds, (Rect{2, 2, 4, 3}));
  EXPECT_EQ(small.mask()->pixels.pixel(0, 0)[0], inner.mask()->pixels.pixel(3, 2)[0]);
  // The group's own mask turns with its children.
  EXPECT_EQ(document.find_layer(3)->mask()->bounds, (Rect{0, 4, 3, 2}));
  EXPECT_EQ(document.find_layer(4)->bounds(), (Rect{6, 4, 2, 2}));
  EXPECT_EQ(document.channels()[0].pixels().pixel(0, 0)[0], spot.pixel(7, 5)[0]);
}

TEST(RotatedCrop, UncoveredAreaKeepsWhatTheTargetWasPreparedWith) {
  Document document(10, 10, PixelFormat::rgba8());
  document.add_layer(patterned_layer(1, {0, 0, 10, 10}, PixelFormat::rgb8(), "Background"));
  Layer other = patterned_layer(2, {0, 0, 10, 10}, PixelFormat::rgb8());
  other.set_mask(patterned_mask({0, 0, 10, 10}, 255));
  document.add_layer(other);

  ASSERT_TRUE(crop_document(document, Rect{0, 0, 10, 10}, 45.0, kFill));

  const Layer& background = *document.find_layer(1);
  EXPECT_EQ(background.pixels().format(), PixelFormat::rgb8());
  EXPECT_EQ(background.pixels().pixel(0, 0)[0], kFill.r);
  EXPECT_EQ(background.pixels().pixel(9, 9)[2], kFill.b);
  const Layer& turned = *document.find_layer(2);
  EXPECT_EQ(turned.pixels().format(), PixelFormat::rgba8());
  EXPECT_EQ(turned.bounds(), (Rect{0, 0, 10, 10}));
  EXPECT_EQ(turned.pixels().pixel(0, 0)[3], 0);
  EXPECT_EQ(turned.pixels().pixel(5, 5)[3], 255);
  EXPECT_EQ(turned.mask()->pixels.pixel(0, 0)[0], 255);
}

TEST(RotatedCrop, QuarterTurnOfAWideRect) {
  Document document(4, 2, PixelFormat::rgba8());
  document.add_layer(patterned_layer(1, {0, 0, 4, 2}, PixelFormat::rgb8(), "Background"));
  const Layer other = patterned_layer(2, {0, 0, 4, 2});
  document.add_layer(other);

  // Column i, row j of the new canvas samples around document (2.5 - j, i - 0.5): the first
  // column lies above the document's top edge, the last below its bottom.
  ASSERT_TRUE(crop_document(document, Rect{0, 0, 4, 2}, 90.0, kFill));

  const Layer& background = *document.find_layer(1);
  EXPECT_EQ(background.pixels().pixel(0, 1)[0], kFill.r);
  EXPECT_EQ(background.pixels().pixel(3, 0)[0], kFill.r);
  const Layer& turned = *document.find_layer(2);
  EXPECT_EQ(turned.bounds(), (Rect{1, 0, 2, 2}));
  EXPECT_EQ(turned.pixels().pixel(0, 0)[0], other.pixels().pixel(2, 0)[0]);
}

TEST(RotatedCrop, LayersOutsideTheTurnedRectEndEmpty) {
  Document document(100, 100, PixelFormat::rgba8());
  document.add_layer(patterned_layer(1, {0, 0, 5, 5}));
  ASSERT_TRUE(crop_document(document, Rect{40, 40, 20, 20}, 30.0, kFill));
  EXPECT_EQ(document.find_layer(1)->bounds(), (Rect{}));
  EXPECT_TRUE(document.find_layer(1)->pixels().empty());
}

// Empty bounds cover nothing however they turn: the placement planned from the sizes alone is
// empty, as the turned layer ends, not the pixel a turned corner would round out to.
TEST(RotatedCrop, EmptyBoundsPlanNoPixels) {
  for (const Rect bounds : {Rect{}, Rect{7, 3, 0, 4}, Rect{-5, 9, 6, 0}}) {
    SCOPED_TRACE(bounds.x);
    const CroppedPixels placed =
        rotated_crop_pixels(Rect{2, 2, 20, 20}, 30.0, kFill, bounds, PixelFormat::rgba8(), CarriedPixels::cut);
    EXPECT_EQ(placed.bounds, (Rect{}));
  }
}

// The masks of a shape (drawn again from its path wherever it stands) and of an adjustment turn
// whole, wherever they land; a pixel layer's mask keeps what lands on the new canvas. Turned by
// 180 degrees in the frame {0, 0, 20, 20}, (x, y) goes to (20 - x, 20 - y): a mask over
// {60, 10, 4, 6} lands on {-44, 4, 4, 6}, its pixel (0, 0) the old (3, 5).
TEST(RotatedCrop, MasksOfShapesAndAdjustmentsTurnWhole) {
  Document document(100, 100, PixelFormat::rgba8());
  Layer shape = patterned_layer(1, {60, 10, 4, 6});
  VectorShapeContent content;
  PathSubpath square;
  for (const auto& [x, y] : {std::pair{60.0, 10.0}, {64.0, 10.0}, {64.0, 16.0}, {60.0, 16.0}}) {
    square.anchors.push_back({x, y, x, y, x, y, false});
  }
  content.path.subpaths = {square};
  shape.set_vector_shape(content);
  shape.set_mask(patterned_mask({60, 10, 4, 6}, 255));
  document.add_layer(shape);
  Layer adjustment(2, "adjustment", LayerKind::adjustment);
  adjustment.set_mask(patterned_mask({70, 20, 3, 3}, 0, 5));
  document.add_layer(adjustment);
  Layer pixels = patterned_layer(3, {60, 10, 4, 6});
  pixels.set_mask(patterned_mask({60, 10, 4, 6}, 255));
  document.add_layer(pixels);

  ASSERT_TRUE(crop_document(document, Rect{0, 0, 20, 20}, 180.0, kFill));
  const LayerMask& turned = *document.find_layer(1)->mask();
  EXPECT_EQ(turned.bounds, (Rect{-44, 4, 4, 6}));
  EXPECT_EQ(turned.pixels.pixel(0, 0)[0], shape.mask()->pixels.pixel(3, 5)[0]);
  EXPECT_EQ(turned.pixels.pixel(3, 0)[0], shape.mask()->pixels.pixel(0, 5)[0]);
  const LayerMask& adjusted = *document.find_layer(2)->mask();
  EXPECT_EQ(adjusted.bounds, (Rect{-53, -3, 3, 3}));
  EXPECT_EQ(adjusted.pixels.pixel(0, 0)[0], adjustment.mask()->pixels.pixel(2, 2)[0]);
  EXPECT_EQ(document.find_layer(3)->mask()->bounds, (Rect{}));
  EXPECT_TRUE(document.find_layer(3)->mask()->pixels.empty());
}

TEST(RotatedCrop, EmptyRectsAndAnglesThatAreNotFiniteChangeNothing) {
  Document before(10, 10, PixelFormat::rgba8());
  before.add_layer(patterned_layer(1, {0, 0, 10, 10}));
  for (const double angle : {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), -HUGE_VAL}) {
    Document document = before;
    EXPECT_FALSE(crop_document(document, Rect{0, 0, 10, 10}, angle, kFill));
    test::expect_same_document(document, before);
  }
  Document document = before;
  EXPECT_FALSE(crop_document(document, Rect{0, 0, 0, 10}, 30.0, kFill));
  test::expect_same_document(document, before);
}

}  // namespace
}  // namespace kestro
