// Tests of the canvas resize at an anchor.
#include "tools/canvas_resize.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include "model/document_channel.h"
#include "support/geometry_fixtures.h"
#include "vector/path_builders.h"

namespace kestro {
namespace {

using test::patterned_layer;
using test::patterned_mask;
using test::patterned_pixels;

// Resizes small documents and compares positions, pixels and formats with what was there before.
// The anchor decides how far the contents shift, and the last argument decides whether they are
// also cut to the new canvas. Without the cut, layers move whole and the background alone is
// extended with the fill colour. With it, layers and masks are rebuilt to fit the canvas. This
// white is passed where the fill colour is not being tested.
constexpr EditColor kResizeWhite{255, 255, 255, 255};

// Anchors run row by row from 0 at the top left to 8 at the bottom right. The shift is none on the
// left or top, half the size difference in the middle and all of it on the right or bottom. From
// 100 to 97 the half is -3 / 2 = -1, where rounding down would give -2.
TEST(ResizeCanvasAndLayers, AnchorsMoveLayersMasksChannelsAndPaths) {
  struct Case {
    const char* name;
    int width, height, anchor;
    int dx, dy;
  };
  const Case cases[] = {
      {"bottom right", 110, 120, 8, 10, 20},
      {"centre, odd differences halve to 0", 101, 99, 4, 0, 0},
      {"unknown anchor counts as centre", 110, 120, 9, 5, 10},
      {"shrinking at top right", 90, 100, 2, -10, 0},
      {"negative halves truncate toward zero", 97, 100, 1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document(100, 100, PixelFormat::rgba8());
    // The document gets a copy, so this layer keeps the original pixels for the comparison after
    // the resize.
    Layer layer = patterned_layer(1, {5, 6, 10, 10});
    // The mask has bounds of its own in canvas coordinates, so it has to be moved along with the
    // layer.
    layer.set_mask(patterned_mask({4, 4, 3, 3}));
    document.add_layer(layer);
    Layer text(2, "text", LayerKind::pixel);
    text.metadata()["kestro.text"] = "t";
    document.add_layer(text);
    PixelBuffer alpha(100, 100, PixelFormat::gray8());
    // One marked pixel shows where the channel's contents end up. It stays on the canvas for each
    // of the shifts in the table.
    alpha.pixel(50, 50)[0] = 200;
    document.add_channel(DocumentChannel(1, "Alpha 1", DocumentChannelKind::alpha, alpha));
    document.add_path(DocumentPath(1, "p", DocumentPathKind::saved,
                                   test::path_of({test::rectangle(1, 2, 3, 4)})));

    resize_canvas_and_layers(document, c.width, c.height, c.anchor, kResizeWhite, false);

    EXPECT_EQ(document.width(), c.width);
    const Layer& moved = *document.find_layer(1);
    EXPECT_EQ(moved.bounds(), (Rect{5 + c.dx, 6 + c.dy, 10, 10}));
    EXPECT_EQ(kestro::test::stored_bytes(moved.pixels()), kestro::test::stored_bytes(layer.pixels()));
    EXPECT_EQ(moved.mask()->bounds, (Rect{4 + c.dx, 4 + c.dy, 3, 3}));
    EXPECT_EQ(document.channels()[0].pixels().pixel(50 + c.dx, 50 + c.dy)[0], 200);
    // Path points move by the same shift and are not cut: shrinking at the top right takes this
    // one to 1 - 10 = -9, off the canvas.
    EXPECT_EQ(document.paths()[0].path().subpaths[0].anchors[0].x, 1 + c.dx);
    EXPECT_TRUE(document.paths()[0].dirty());
    // A text layer without a stored transform is placed by its bounds: a move writes none.
    EXPECT_FALSE(document.find_layer(2)->metadata().count("kestro.text.transform"));
  }
}

TEST(ResizeCanvasAndLayers, WithoutClipOnlyTheBackgroundCoversTheNewCanvas) {
  struct Case {
    const char* name;
    EditColor colour;
    PixelFormat format;
  };
  for (const Case& c : {Case{"opaque colour keeps RGB", {10, 20, 30, 255}, PixelFormat::rgb8()},
                        Case{"translucent colour adds alpha", {10, 20, 30, 128}, PixelFormat::rgba8()}}) {
    SCOPED_TRACE(c.name);
    Document document(20, 20, PixelFormat::rgb8());
    const Layer background = patterned_layer(1, {0, 0, 20, 20}, PixelFormat::rgb8(), "Background");
    document.add_layer(background);
    // Reaches from 15 to 25, past the old edge at 20, and after the move from 25 to 35, past the
    // new edge at 30.
    document.add_layer(patterned_layer(2, {15, 0, 10, 10}));

    resize_canvas_and_layers(document, 30, 20, 2, c.colour, false);  // grows 10 to the left

    const Layer& grown = *document.find_layer(1);
    EXPECT_EQ(grown.bounds(), (Rect{0, 0, 30, 20}));
    ASSERT_EQ(grown.pixels().format(), c.format);
    // Column 3 is among the ten added on the left, so it holds the fill colour. A translucent fill
    // needs an alpha channel that the RGB background did not have.
    const std::uint8_t* added = grown.pixels().pixel(3, 7);
    EXPECT_EQ(added[0], 10);
    EXPECT_EQ(added[2], 30);
    if (c.format.channels == 4) {
      EXPECT_EQ(added[3], 128);
    }
    // Column 12 is the old column 2 after the shift of 10. Where alpha was added, the old pixels
    // must come out opaque.
    const std::uint8_t* kept = grown.pixels().pixel(12, 7);
    EXPECT_EQ(kept[1], background.pixels().pixel(2, 7)[1]);
    if (c.format.channels == 4) {
      EXPECT_EQ(kept[3], 255);
    }
    // Another layer moves and keeps every pixel, also those past the canvas.
    EXPECT_EQ(document.find_layer(2)->bounds(), (Rect{25, 0, 10, 10}));
    EXPECT_EQ(document.find_layer(2)->pixels().width(), 10);
  }
}

TEST(ResizeCanvasAndLayers, ClipRebuildsLayersAndCutsMasksOfLayersAndGroups) {
  Document document(20, 20, PixelFormat::rgba8());
  // With the cut on, even a layer without pixels comes back as a buffer the size of the canvas.
  Layer empty(1, "empty", PixelBuffer(0, 0, PixelFormat::rgba8()));
  document.add_layer(empty);
  Layer wide = patterned_layer(2, {-5, 2, 30, 4});
  wide.set_mask(patterned_mask({-5, 0, 10, 10}, 255));
  Layer group(3, "group", LayerKind::group);
  group.add_child(wide);
  group.set_mask(patterned_mask({15, 15, 10, 10}));
  document.add_layer(group);
  document.add_channel(DocumentChannel(1, "spot", DocumentChannelKind::spot,
                                       PixelBuffer(20, 20, PixelFormat::gray8())));
  document.add_channel(DocumentChannel(2, "alpha", DocumentChannelKind::alpha,
                                       patterned_pixels(20, 20, PixelFormat::gray8())));

  // Anchor 0 shifts nothing, so the differences checked afterwards come from the cut and the
  // growth alone.
  resize_canvas_and_layers(document, 24, 24, 0, kResizeWhite, true);

  const Layer& rebuilt = *document.find_layer(1);
  EXPECT_EQ(rebuilt.bounds(), (Rect{0, 0, 24, 24}));
  EXPECT_EQ(rebuilt.pixels().format(), PixelFormat::rgba8());
  const Layer& cut = *document.find_layer(2);
  EXPECT_EQ(cut.bounds(), (Rect{0, 0, 24, 24}));
  // The layer began at x = -5 and y = 2, so canvas pixel (0, 2) is its column 5, row 0. Row 0 of
  // the canvas lay above it and is transparent.
  EXPECT_EQ(cut.pixels().pixel(0, 2)[0], wide.pixels().pixel(5, 0)[0]);
  EXPECT_EQ(cut.pixels().pixel(0, 0)[3], 0);
  // The mask ran from -5 to 5 and keeps the 5 columns on the canvas. The group's mask ran from 15
  // to 25 and is cut at 24, which leaves 9.
  EXPECT_EQ(cut.mask()->bounds, (Rect{0, 0, 5, 10}));
  EXPECT_EQ(cut.mask()->pixels.pixel(0, 0)[0], wide.mask()->pixels.pixel(5, 0)[0]);
  EXPECT_EQ(document.find_layer(3)->mask()->bounds, (Rect{15, 15, 9, 9}));
  // New channel area: 255 in a spot channel, 0 in an alpha channel.
  EXPECT_EQ(document.channels()[0].pixels().pixel(22, 22)[0], 255);
  EXPECT_EQ(document.channels()[0].pixels().pixel(2, 2)[0], 0);
  EXPECT_EQ(document.channels()[1].pixels().pixel(22, 22)[0], 0);
}

TEST(ResizeCanvasAndLayers, SizesBelowOneDoNothing) {
  Document document(20, 20, PixelFormat::rgba8());
  document.add_layer(patterned_layer(1, {0, 0, 20, 20}));
  // One bad side cancels the whole call, so the valid height of 30 must not be applied on its own.
  resize_canvas_and_layers(document, 0, 30, 4, kResizeWhite, true);
  EXPECT_EQ(document.width(), 20);
  EXPECT_EQ(document.find_layer(1)->bounds(), (Rect{0, 0, 20, 20}));
}

}  // namespace
}  // namespace kestro
