// Tests of the axis-aligned crops.
#include "tools/crop.h"

#include <gtest/gtest.h>

#include "model/document_channel.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"
#include "support/geometry_fixtures.h"
#include "support/pixel_bytes.h"

namespace kestro {
namespace {

using test::patterned_layer;
using test::patterned_mask;
using test::patterned_pixels;

// A document of 40 x 30: a patterned layer over the canvas with a mask, a small layer, a
// text layer with a stored transform, a smart object, a group with its own mask, and an
// alpha channel.
Document cropping_document() {
  Document document(40, 30, PixelFormat::rgba8());
  Layer full = patterned_layer(1, {0, 0, 40, 30});
  // The mask covers 2 to 22 on both axes, less than the layer, so a crop can cut or miss it
  // separately. Its default is 255.
  full.set_mask(patterned_mask({2, 2, 20, 20}, 255));
  document.add_layer(full);
  document.add_layer(patterned_layer(2, {30, 20, 5, 5}));
  Layer text = patterned_layer(3, {1, 1, 4, 4});
  text.metadata()["kestro.text"] = "t";
  // The last two numbers are the position, which a crop has to shift; the first four must stay as
  // they are.
  text.metadata()["kestro.text.transform"] = "2 0 0 2 10 10";
  document.add_layer(text);
  Layer placed = patterned_layer(4, {10, 10, 8, 8});
  SmartObjectPlacement placement;
  placement.source_uuid = "s";
  // The four corners as x, y pairs, going round from the top left of the layer's 8 x 8 bounds.
  placement.transform = {10, 10, 18, 10, 18, 18, 10, 18};
  store_smart_object_placement(placed, placement);
  document.add_layer(placed);
  Layer group(5, "group", LayerKind::group);
  group.add_child(patterned_layer(6, {8, 8, 10, 10}));
  group.set_mask(patterned_mask({6, 6, 12, 12}, 0, 9));
  document.add_layer(group);
  document.add_channel(DocumentChannel(1, "alpha", DocumentChannelKind::alpha,
                                       patterned_pixels(40, 30, PixelFormat::gray8())));
  return document;
}

TEST(CropDocument, InsideCutsEveryLayerMaskAndChannelAtTheOrigin) {
  const Document before = cropping_document();
  Document document = before;
  // Contents shift by (-4, -6) and are then cut to 20 x 10.
  ASSERT_TRUE(crop_document(document, Rect{4, 6, 20, 10}));

  EXPECT_EQ(document.width(), 20);
  EXPECT_EQ(document.height(), 10);
  const Layer& full = *document.find_layer(1);
  EXPECT_EQ(full.bounds(), (Rect{0, 0, 20, 10}));
  // Pixel (0, 0) is the old (4, 6).
  EXPECT_EQ(std::vector<std::uint8_t>(full.pixels().pixel(0, 0), full.pixels().pixel(0, 0) + 4),
            std::vector<std::uint8_t>(before.find_layer(1)->pixels().pixel(4, 6),
                                      before.find_layer(1)->pixels().pixel(4, 6) + 4));
  // The mask spans -2 to 18 across and -4 to 16 down after the shift, so the cut leaves 18 x 10,
  // and its first pixel is the old mask pixel (2, 4).
  EXPECT_EQ(full.mask()->bounds, (Rect{0, 0, 18, 10}));
  EXPECT_EQ(full.mask()->pixels.pixel(0, 0)[0], before.find_layer(1)->mask()->pixels.pixel(2, 4)[0]);
  // A layer wholly outside ends empty.
  EXPECT_EQ(document.find_layer(2)->bounds(), (Rect{}));
  EXPECT_TRUE(document.find_layer(2)->pixels().empty());
  EXPECT_EQ(document.find_layer(3)->metadata().at("kestro.text.transform"), "2 0 0 2 6 4");
  EXPECT_EQ(smart_object_placement_from_layer(*document.find_layer(4))->transform[0], 6.0);
  // The moved placement must be flagged as changed, along with the shift of its first corner from
  // 10 to 6.
  EXPECT_TRUE(layer_smart_object_block_dirty(*document.find_layer(4)));
  // The group's own mask moves whole: what the group holds beyond the canvas (a shape, which
  // the crop draws again wherever it stands) keeps its mask.
  const Layer& group = *document.find_layer(5);
  EXPECT_EQ(group.mask()->bounds, (Rect{2, 0, 12, 12}));
  EXPECT_EQ(test::stored_bytes(group.mask()->pixels), test::stored_bytes(before.find_layer(5)->mask()->pixels));
  // The layer inside the group is cut, unlike the group's mask: it starts at (4, 2), and 2 + 10
  // passes the canvas height of 10, so 8 rows remain.
  EXPECT_EQ(document.find_layer(6)->bounds(), (Rect{4, 2, 10, 8}));
  EXPECT_EQ(document.channels()[0].pixels().pixel(0, 0)[0],
            before.channels()[0].pixels().pixel(4, 6)[0]);
}

TEST(CropDocument, MasksOutsideTheRectEndEmptyWithTheirSettings) {
  Document document = cropping_document();
  // This strip starts at x = 30, to the right of the first layer's mask, which ends at 22. The
  // group's mask misses it too, but keeps its size and only moves to 6 - 30 = -24.
  ASSERT_TRUE(crop_document(document, Rect{30, 0, 10, 2}));
  const LayerMask& mask = *document.find_layer(1)->mask();
  EXPECT_EQ(mask.bounds, (Rect{}));
  EXPECT_TRUE(mask.pixels.empty());
  EXPECT_EQ(mask.default_color, 255);
  EXPECT_EQ(document.find_layer(5)->mask()->bounds, (Rect{-24, 6, 12, 12}));
}

TEST(CropDocument, RectsOutsideTheCanvasAreRefusedUnchanged) {
  const Document before = cropping_document();
  // The first two rectangles touch the canvas edge without overlapping it, at x = 40 and at x = 0,
  // and the third has no width.
  for (const Rect rect : {Rect{40, 0, 5, 5}, Rect{-10, -10, 10, 40}, Rect{0, 0, 0, 5}}) {
    Document document = before;
    EXPECT_FALSE(crop_document(document, rect));
    test::expect_same_document(document, before);
  }
  Document document = before;
  // Passing a fill colour lets a crop reach outside the canvas, but an empty rectangle is still
  // refused.
  EXPECT_FALSE(crop_document(document, Rect{0, 0, 5, 0}, EditColor{}));
}

TEST(CropDocument, ThePartInsideTheCanvasIsKept) {
  Document document = cropping_document();
  // Without a fill colour the rectangle is first cut to the canvas: x from 0 to 40 and y from 20
  // to 30.
  ASSERT_TRUE(crop_document(document, Rect{-5, 20, 100, 100}));
  EXPECT_EQ(document.width(), 40);
  EXPECT_EQ(document.height(), 10);
}

TEST(CropDocument, ReachingOutsideExtendsOnlyTheBackground) {
  Document document(10, 10, PixelFormat::rgb8());
  const Layer background = patterned_layer(1, {0, 0, 10, 10}, PixelFormat::rgb8(), "Background");
  document.add_layer(background);
  document.add_layer(patterned_layer(2, {-4, 0, 8, 8}));

  // The rectangle starts at (-3, -2), so the contents shift by (+3, +2) and the old pixel (0, 0)
  // lands on (3, 2). The transparent fill forces an alpha channel onto the RGB background.
  ASSERT_TRUE(crop_document(document, Rect{-3, -2, 16, 14}, EditColor{0, 0, 0, 0}));

  const Layer& extended = *document.find_layer(1);
  EXPECT_EQ(extended.bounds(), (Rect{0, 0, 16, 14}));
  ASSERT_EQ(extended.pixels().format(), PixelFormat::rgba8());
  EXPECT_EQ(extended.pixels().pixel(0, 0)[3], 0);
  EXPECT_EQ(extended.pixels().pixel(3, 2)[0], background.pixels().pixel(0, 0)[0]);
  EXPECT_EQ(extended.pixels().pixel(3, 2)[3], 255);
  // Another layer keeps its own pixels inside the rectangle, also those off the old canvas.
  EXPECT_EQ(document.find_layer(2)->bounds(), (Rect{0, 2, 7, 8}));
}

}  // namespace
}  // namespace kestro
