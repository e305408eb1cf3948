// Tests of fills, clearing and pixel blocks.
#include "tools/fills.h"

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace kestro {
namespace {

using test::ToolDocument;

EditOptions colour(EditColor c) {
  EditOptions options;
  options.color = c;
  return options;
}

TEST(FillRect, FeatherSoftensTheSelectionEdgeOnly) {
  // Without a selection the feather changes nothing; feathers below 1 are none.
  ToolDocument plain(12, 12, PixelFormat::rgba8(), {0, 0, 0, 0});
  ToolDocument feathered(12, 12, PixelFormat::rgba8(), {0, 0, 0, 0});
  EditOptions options = colour({255, 0, 0, 255});
  fill_rect(plain.document, plain.id, {0, 0, 12, 12}, options);
  options.feather = 10;
  EXPECT_EQ(fill_rect(feathered.document, feathered.id, {0, 0, 12, 12}, options), (Rect{0, 0, 12, 12}));
  EXPECT_EQ(plain.bytes(), feathered.bytes());

  // A selection rectangle with feather 4: weights s(1/4), s(2/4), s(3/4), then 1.
  ToolDocument doc(20, 20, PixelFormat::rgba8(), {0, 0, 0, 0});
  options.feather = 4;
  options.selection_bounds = Rect{2, 2, 16, 16};
  fill_rect(doc.document, doc.id, {0, 0, 20, 20}, options);
  const int expected[] = {26, 128, 229, 255, 255};  // 0.103515625, 0.5, 0.896484375 of 255
  for (int i = 0; i < 5; ++i) EXPECT_EQ(doc.at(2 + i, 10).a, expected[i]) << i;
  EXPECT_EQ(doc.at(1, 10).a, 0);

  ToolDocument nearly(20, 20, PixelFormat::rgba8(), {0, 0, 0, 0});
  options.feather = 0.99;
  fill_rect(nearly.document, nearly.id, {0, 0, 20, 20}, options);
  EXPECT_EQ(nearly.at(2, 10).a, 255);
}

TEST(FillRect, GrowsTheLayerToTheFilledArea) {
  ToolDocument doc(20, 20, PixelFormat::rgba8(), {0, 0, 0, 0}, "Layer", {5, 5, 2, 2});
  EXPECT_EQ(fill_rect(doc.document, doc.id, {-5, -5, 50, 12}, colour({1, 2, 3, 255})),
            (Rect{0, 0, 20, 7}));
  EXPECT_EQ(doc.layer().bounds(), (Rect{0, 0, 20, 7}));
  EXPECT_EQ(doc.at(19, 0), (EditColor{1, 2, 3, 255}));
}

TEST(ClearRect, ChangeBoundsAndWhatChanges) {
  // An opaque RGB layer gains alpha; under preserved transparency nothing happens at all.
  ToolDocument rgb(8, 8, PixelFormat::rgb8(), {10, 20, 30});
  EditOptions preserve = colour({0, 0, 0, 255});
  preserve.preserve_transparency = true;
  EXPECT_EQ(clear_rect(rgb.document, rgb.id, {0, 0, 8, 8}, preserve), Rect{});
  EXPECT_EQ(rgb.layer().pixels().format(), PixelFormat::rgb8());
  EXPECT_EQ(clear_rect(rgb.document, rgb.id, {2, 3, 4, 2}, colour({0, 0, 0, 255})), (Rect{2, 3, 4, 2}));
  EXPECT_EQ(rgb.layer().pixels().format(), PixelFormat::rgba8());
  EXPECT_EQ(rgb.at(2, 3), (EditColor{10, 20, 30, 0}));
  EXPECT_EQ(rgb.at(1, 3), (EditColor{10, 20, 30, 255}));

  // Transparent pixels and an alpha that a weak clear rounds back to itself are not changes.
  ToolDocument faint(8, 8, PixelFormat::rgba8(), {0, 0, 0, 0});
  faint.document.find_layer(faint.id)->pixels().pixel(4, 4)[3] = 1;
  EditOptions weak = colour({0, 0, 0, 255});
  weak.selection_coverage = [](int, int) { return 0.2f; };
  EXPECT_EQ(clear_rect_change_bounds(faint.document, faint.id, {0, 0, 8, 8}, weak), Rect{});
  EXPECT_EQ(clear_rect(faint.document, faint.id, {0, 0, 8, 8}, weak), Rect{});
  EXPECT_EQ(faint.at(4, 4).a, 1);
}

TEST(ClearRect, ClipRectanglesBypassThePerPixelSelection) {
  ToolDocument doc(10, 10, PixelFormat::rgba8(), {5, 5, 5, 255});
  EditOptions options = colour({0, 0, 0, 255});
  options.clip_rects = {{0, 0, 2, 2}, {5, 5, 1, 1}};
  options.selection_coverage = [](int, int) { return 0.0f; };
  EXPECT_EQ(clear_rect(doc.document, doc.id, {0, 0, 10, 10}, options), (Rect{0, 0, 6, 6}));
  int cleared = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) cleared += doc.at(x, y).a == 0;
  }
  EXPECT_EQ(cleared, 5);
  EXPECT_EQ(doc.at(5, 5).a, 0);
}

TEST(PaintPixelBlock, PaintsPixelLayersOnlyAndClipsToTheCanvasMargin) {
  PixelBuffer block(2, 1, PixelFormat::rgba8());
  std::uint8_t* p = block.data().data();
  p[0] = 200, p[3] = 255;  // opaque red
  p[5] = 200, p[7] = 0;    // transparent green

  ToolDocument doc(10, 10, PixelFormat::rgba8(), {0, 0, 0, 0}, "Layer", {0, 0, 4, 4});
  Layer& layer = *doc.document.find_layer(doc.id);
  const Rect canvas{0, 0, 10, 10};
  EXPECT_EQ(paint_pixel_block(layer, block, {6, 6, 2, 1}, canvas, {}), (Rect{6, 6, 2, 1}));
  EXPECT_EQ(doc.at(6, 6), (EditColor{200, 0, 0, 255}));
  EXPECT_EQ(doc.at(7, 6).a, 0);

  // Only the part within 1000 pixels of the canvas is painted (here its transparent pixel),
  // and the layer grows to that part alone.
  EXPECT_EQ(paint_pixel_block(layer, block, {-1001, 5, 2, 1}, canvas, {}), Rect{});
  EXPECT_EQ(layer.bounds().x, -1000);
  const Rect grown = layer.bounds();
  EXPECT_EQ(paint_pixel_block(layer, block, {2000000000, 5, 2, 1}, canvas, {}), Rect{});
  EXPECT_EQ(layer.bounds(), grown);

  // A transparent block grows the layer but reports nothing.
  PixelBuffer clear(1, 1, PixelFormat::rgba8());
  EXPECT_EQ(paint_pixel_block(layer, clear, {0, 9, 1, 1}, canvas, {}), Rect{});
  EXPECT_EQ(layer.bounds().y + layer.bounds().height, 10);

  Layer group(9, "Group", LayerKind::group);
  EXPECT_EQ(paint_pixel_block(group, block, {0, 0, 2, 1}, canvas, {}), Rect{});
  EXPECT_EQ(group.kind(), LayerKind::group);
  EXPECT_TRUE(group.pixels().empty());
  EXPECT_EQ(paint_pixel_block(layer, block, {0, 0, 3, 1}, canvas, {}), Rect{});  // wrong size
}

}  // namespace
}  // namespace kestro
