// Tests of the wrap-around offset.
#include "tools/wrap_offset.h"

#include <gtest/gtest.h>

#include "model/document_channel.h"
#include "model/vector_shape_content.h"
#include "support/geometry_fixtures.h"
#include "vector/path_builders.h"

namespace kestro {
namespace {

using test::patterned_layer;
using test::patterned_mask;

// With an offset of -3 on a canvas 10 wide, column x goes to (x - 3) mod 10 and rows stay put. The
// source layers and the channel buffer stay unchanged here, so the results are compared with them.
TEST(WrapOffsetDocument, RollsLayersMasksAndChannelsRound) {
  Document document(10, 4, PixelFormat::rgba8());
  const Layer full = patterned_layer(1, {0, 0, 10, 4});
  document.add_layer(full);
  Layer small = patterned_layer(2, {1, 1, 2, 2});
  small.set_mask(patterned_mask({0, 0, 3, 3}, 255));
  document.add_layer(small);
  const PixelBuffer alpha = test::patterned_pixels(10, 4, PixelFormat::gray8());
  document.add_channel(DocumentChannel(1, "alpha", DocumentChannelKind::alpha, alpha));

  wrap_offset_document(document, -3, 0);

  // Column 0 lands in column 7.
  EXPECT_EQ(document.find_layer(1)->pixels().pixel(7, 2)[1], full.pixels().pixel(0, 2)[1]);
  EXPECT_EQ(document.find_layer(1)->pixels().pixel(0, 2)[1], full.pixels().pixel(3, 2)[1]);
  // A smaller layer first becomes canvas-sized, transparent around its pixels, then rolls.
  const Layer& rolled = *document.find_layer(2);
  EXPECT_EQ(rolled.bounds(), (Rect{0, 0, 10, 4}));
  // The layer's corner stands at document (1, 1), and 1 - 3 wraps to column 8.
  EXPECT_EQ(rolled.pixels().pixel(8, 1)[0], small.pixels().pixel(0, 0)[0]);
  EXPECT_EQ(rolled.pixels().pixel(8, 1)[3], 255);
  EXPECT_EQ(rolled.pixels().pixel(0, 0)[3], 0);
  EXPECT_EQ(rolled.mask()->bounds, (Rect{0, 0, 10, 4}));
  EXPECT_EQ(rolled.mask()->pixels.pixel(7, 0)[0], small.mask()->pixels.pixel(0, 0)[0]);
  // Column 3 comes from column 6, beyond the 3 x 3 mask, where the grown mask must hold 255.
  EXPECT_EQ(rolled.mask()->pixels.pixel(3, 0)[0], 255);
  EXPECT_EQ(document.channels()[0].pixels().pixel(9, 3)[0], alpha.pixel(2, 3)[0]);
}

// An offset of one full canvas width brings pixels back to their columns, yet paths and text
// transforms do not wrap and must move by 10. Skipping the work whenever the offset is a multiple
// of the canvas size would therefore break this.
TEST(WrapOffsetDocument, WholeCanvasOffsetsStillMoveVectorDataAndText) {
  Document document(10, 10, PixelFormat::rgba8());
  document.add_layer(patterned_layer(1, {2, 2, 3, 3}));
  Layer text = patterned_layer(2, {0, 0, 10, 10});
  text.metadata()["kestro.text"] = "t";
  text.metadata()["kestro.text.transform"] = "1 0 0 1 1 1";
  document.add_layer(text);
  Layer shape(3, "shape", PixelBuffer(0, 0, PixelFormat::rgba8()));
  VectorShapeContent content;
  content.path = test::path_of({test::rectangle(1, 1, 4, 4)});
  shape.set_vector_shape(content);
  shape.set_bounds({1, 1, 3, 3});
  document.add_layer(shape);

  wrap_offset_document(document, 10, 0);

  EXPECT_EQ(document.find_layer(1)->bounds(), (Rect{0, 0, 10, 10}));
  // The fifth number is the horizontal shift: 1 + 10 = 11, now outside the canvas.
  EXPECT_EQ(document.find_layer(2)->metadata().at("kestro.text.transform"), "1 0 0 1 11 1");
  EXPECT_EQ(document.find_layer(3)->vector_shape()->path.subpaths[0].anchors[0].x, 11.0);
}

// A zero offset must return before layers are grown: the 3 x 3 layer keeps its bounds here, while
// the full-width offset above enlarges the same layer to the canvas.
TEST(WrapOffsetDocument, NoOffsetDoesNothing) {
  Document document(10, 10, PixelFormat::rgba8());
  document.add_layer(patterned_layer(1, {2, 2, 3, 3}));
  const Document before = document;
  wrap_offset_document(document, 0, 0);
  test::expect_same_document(document, before);
}

}  // namespace
}  // namespace kestro
