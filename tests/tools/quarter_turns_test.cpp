// Tests of the quarter turns.
#include <gtest/gtest.h>

#include "model/document_channel.h"
#include "model/layer_flags.h"
#include "support/geometry_fixtures.h"
#include "tools/document_rotation.h"

namespace kestro {
namespace {

using test::patterned_layer;
using test::patterned_mask;

// Builds a 4 x 2 canvas whose width and height differ, so a turn that forgets to swap them shows.
// The layers sit off centre, the masks reach past or fall short of their layers, and layer 4 is
// nested in a group, so each kind of bounds has to turn about the canvas and not about itself.
Document turning_document() {
  Document document(4, 2, PixelFormat::rgba8());
  document.add_layer(patterned_layer(1, {0, 0, 4, 2}, PixelFormat::rgb16()));
  Layer masked = patterned_layer(2, {1, 0, 2, 1});
  masked.set_mask(patterned_mask({0, 0, 3, 2}));
  document.add_layer(masked);
  Layer group(3, "group", LayerKind::group);
  group.add_child(patterned_layer(4, {3, 1, 1, 1}));
  group.set_mask(patterned_mask({2, 0, 2, 1}, 255));
  document.add_layer(group);
  document.add_channel(DocumentChannel(1, "alpha", DocumentChannelKind::alpha,
                                       test::patterned_pixels(4, 2, PixelFormat::gray8())));
  Layer text = patterned_layer(5, {1, 1, 1, 1});
  text.metadata()["kestro.text"] = "t";
  document.add_layer(text);
  return document;
}

TEST(QuarterTurns, ClockwiseMovesEveryPixelMaskBoundsAndChannel) {
  const Document before = turning_document();
  // The turn works in place, so the untouched copy supplies the old pixels to compare with.
  Document document = before;
  rotate_document_clockwise(document);

  EXPECT_EQ(document.width(), 2);
  EXPECT_EQ(document.height(), 4);
  const PixelBuffer& turned = document.find_layer(1)->pixels();
  const PixelBuffer& old = before.find_layer(1)->pixels();
  // The reads below take six bytes per pixel, which holds only while the turned layer keeps its
  // 16-bit format.
  ASSERT_EQ(turned.format(), PixelFormat::rgb16());
  // (0, 0) goes to (1, 0) and (3, 1) to (0, 3), every byte of the pixel with it.
  EXPECT_EQ(std::vector<std::uint8_t>(turned.pixel(1, 0), turned.pixel(1, 0) + 6),
            std::vector<std::uint8_t>(old.pixel(0, 0), old.pixel(0, 0) + 6));
  // Byte 5 is the last of the six, so a turn that moved less than the whole pixel would show here.
  EXPECT_EQ(turned.pixel(0, 3)[5], old.pixel(3, 1)[5]);
  // With H = 2, a rect {x, y, w, h} turns into {H - y - h, x, h, w}: {1, 0, 2, 1} gives {2 - 0 -
  // 1, 1, 1, 2}.
  EXPECT_EQ(document.find_layer(2)->bounds(), (Rect{1, 1, 1, 2}));
  EXPECT_EQ(document.find_layer(2)->mask()->bounds, (Rect{0, 0, 2, 3}));
  EXPECT_EQ(document.find_layer(3)->mask()->bounds, (Rect{1, 2, 1, 2}));
  EXPECT_EQ(document.find_layer(4)->bounds(), (Rect{0, 3, 1, 1}));
  EXPECT_EQ(document.channels()[0].pixels().pixel(1, 0)[0],
            before.channels()[0].pixels().pixel(0, 0)[0]);
  // x' = H - y, y' = x composed over the text layer's position.
  EXPECT_EQ(document.find_layer(5)->metadata().at("kestro.text.transform"), "0 1 -1 0 1 1");
}

TEST(QuarterTurns, TurningBackRestoresEveryByte) {
  const Document before = turning_document();
  Document document = before;
  rotate_document_clockwise(document);
  rotate_document_counterclockwise(document);
  test::expect_same_document(document, before);
  // A counterclockwise turn from the start maps {x, y, w, h} to {y, W - x - w, h, w}. With W = 4,
  // layer 2 goes from {1, 0, 2, 1} to {0, 1, 1, 2}, which tells this turn from the clockwise one.
  rotate_document_counterclockwise(document);
  EXPECT_EQ(document.find_layer(2)->bounds(), (Rect{0, 1, 1, 2}));
  rotate_document_clockwise(document);
  test::expect_same_document(document, before);
}

}  // namespace
}  // namespace kestro
