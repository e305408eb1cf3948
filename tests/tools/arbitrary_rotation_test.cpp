// Tests of the rotation by any angle.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/document_channel.h"
#include "support/geometry_fixtures.h"
#include "tools/document_rotation.h"

namespace kestro {
namespace {

using test::patterned_layer;
using test::patterned_mask;

// Small patterned documents are turned by rotate_document_arbitrary and compared with a copy made
// beforehand, or checked for canvas size, layer bounds and single pixels. Most tests start from
// rotating_document, whose masks, group and channel have to follow the canvas. Turns that should
// cancel out run one after another on the same document, so any resampling on the way shows up as
// a byte difference. The plan test reads its predictions from the unturned document first and only
// then turns it. This fill is the fully transparent one; tests that need filled corners pass an
// opaque colour instead.
constexpr EditColor kClear{0, 0, 0, 0};

// Layer 1 covers the canvas as an rgb8 background, layers 2 and 4 are smaller pixel layers, and 3
// is the group that holds 4. Tests look layers up by these ids, so extra layers start at 5.
Document rotating_document(int width, int height) {
  Document document(width, height, PixelFormat::rgba8());
  document.add_layer(patterned_layer(1, {0, 0, width, height}, PixelFormat::rgb8(), "Background"));
  Layer inner = patterned_layer(2, {3, 5, 7, 4});
  // The mask has its own rectangle, starting one pixel left of and above the layer and ending two
  // rows before its bottom, so a turn that reused the layer's bounds for the mask would be
  // noticed.
  inner.set_mask(patterned_mask({2, 4, 9, 3}, 255));
  document.add_layer(inner);
  Layer group(3, "group", LayerKind::group);
  group.add_child(patterned_layer(4, {10, 1, 5, 6}));
  group.set_mask(patterned_mask({9, 0, 8, 8}));
  document.add_layer(group);
  document.add_channel(DocumentChannel(1, "alpha", DocumentChannelKind::alpha,
                                       test::patterned_pixels(width, height, PixelFormat::gray8())));
  return document;
}

TEST(RotateDocumentArbitrary, WholeTurnsAndTinyAnglesChangeNothing) {
  const Document before = rotating_document(20, 10);
  // 720.004 is two whole turns plus 0.004 degrees, so the angle has to be reduced before it is
  // judged tiny. The result is still true: it reports an accepted angle, not a changed document.
  for (const double angle : {360.0, -360.0, 0.005, 720.004}) {
    SCOPED_TRACE(angle);
    Document document = before;
    EXPECT_TRUE(rotate_document_arbitrary(document, angle, kClear));
    test::expect_same_document(document, before);
  }
}

TEST(RotateDocumentArbitrary, RefusesAnglesThatAreNotFiniteAndEmptyDocuments) {
  const Document before = rotating_document(20, 10);
  for (const double angle : {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
    Document document = before;
    EXPECT_FALSE(rotate_document_arbitrary(document, angle, kClear));
    test::expect_same_document(document, before);
  }
  // One side of 0 is enough to make the document empty, even with an ordinary angle.
  Document empty(0, 5, PixelFormat::rgba8());
  EXPECT_FALSE(rotate_document_arbitrary(empty, 30.0, kClear));
}

TEST(RotateDocumentArbitrary, CanvasHoldsTheTurnedImage) {
  struct Case {
    double angle;
    int width, height;
    int new_width, new_height;
  };
  // The new sides are the turned image's extent, rounded to the nearest pixel. For -30 degrees,
  // 120 x 80 gives 120 cos 30 + 80 sin 30 = 143.9, so 144, and 120 sin 30 + 80 cos 30 = 129.3, so
  // 129. 540 degrees is a half turn and keeps the sides.
  for (const Case c : {Case{90, 100, 50, 50, 100}, Case{45, 100, 100, 141, 141},
                       Case{-30, 120, 80, 144, 129}, Case{540, 30, 20, 30, 20}}) {
    SCOPED_TRACE(c.angle);
    Document document = rotating_document(c.width, c.height);
    ASSERT_TRUE(rotate_document_arbitrary(document, c.angle, EditColor{9, 8, 7, 255}));
    EXPECT_EQ(document.width(), c.new_width);
    EXPECT_EQ(document.height(), c.new_height);
    // Channels span the canvas, so they must be resized along with it.
    EXPECT_EQ(document.channels()[0].pixels().width(), c.new_width);
  }
}

// After 45 degrees the old corners touch the middles of the new sides, and the new corners lie
// outside the old image. There the background takes the fill colour, while an ordinary layer stays
// transparent even though the fill is opaque.
TEST(RotateDocumentArbitrary, CornersOfAnEighthTurnAreTransparentButInTheBackground) {
  Document document(100, 100, PixelFormat::rgba8());
  document.add_layer(patterned_layer(1, {0, 0, 100, 100}, PixelFormat::rgb8(), "Background"));
  document.add_layer(patterned_layer(2, {0, 0, 100, 100}));
  ASSERT_TRUE(rotate_document_arbitrary(document, 45.0, EditColor{9, 8, 7, 255}));
  const Layer& background = *document.find_layer(1);
  const Layer& layer = *document.find_layer(2);
  // The pixel positions below are also canvas positions only because the layer's bounds start at
  // 0, 0 and span the whole canvas.
  ASSERT_EQ(layer.bounds(), (Rect{0, 0, 141, 141}));
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{140, 0}, std::pair{0, 140}, std::pair{140, 140}}) {
    EXPECT_EQ(background.pixels().pixel(x, y)[0], 9);
    EXPECT_EQ(layer.pixels().pixel(x, y)[3], 0);
  }
  EXPECT_EQ(layer.pixels().pixel(70, 70)[3], 255);
  EXPECT_EQ(layer.pixels().pixel(70, 1)[3], 255);  // the old top-left corner turned up here
}

TEST(RotateDocumentArbitrary, QuarterAndHalfTurnsAreUndoneExactly) {
  // An opaque fill keeps the background layer RGB.
  constexpr EditColor kOpaque{9, 8, 7, 255};
  const Document before = rotating_document(24, 16);
  Document document = before;
  ASSERT_TRUE(rotate_document_arbitrary(document, 90.0, kOpaque));
  // The swapped side shows that the first turn really happened; two calls that did nothing would
  // also restore the document.
  EXPECT_EQ(document.width(), 16);
  ASSERT_TRUE(rotate_document_arbitrary(document, -90.0, kOpaque));
  test::expect_same_document(document, before);
  ASSERT_TRUE(rotate_document_arbitrary(document, 180.0, kOpaque));
  ASSERT_TRUE(rotate_document_arbitrary(document, 180.0, kOpaque));
  test::expect_same_document(document, before);
}

TEST(RotateDocumentArbitrary, QuarterAndHalfTurnsOfAnyCanvasMoveWholePixels) {
  // Sides that differ by an odd number put the centred frame of a rotated crop half a pixel
  // off; the turns must not resample. A layer reaching past the canvas keeps what lies
  // outside it.
  constexpr EditColor kClear{0, 0, 0, 0};
  // The sides differ by 1, 13 and 47, all odd, so half the difference ends in .5 each time.
  for (const auto& [width, height] : {std::pair{201, 200}, std::pair{30, 17}, std::pair{17, 64}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    Document before = rotating_document(width, height);
    before.add_layer(patterned_layer(5, {-3, 2, 8, 5}));
    // This refers into `before`, which stays unchanged from here on; the turns work on copies.
    const PixelBuffer& background = before.find_layer(1)->pixels();

    Document turned = before;
    ASSERT_TRUE(rotate_document_arbitrary(turned, 90.0, kClear));
    ASSERT_EQ(turned.width(), height);
    ASSERT_EQ(turned.height(), width);
    // Clockwise, old (x, y) lies at (H - 1 - y, x), every byte of the pixel.
    const PixelBuffer& now = turned.find_layer(1)->pixels();
    // The comparison below reads three bytes per pixel, so the format has to be settled first. A
    // quarter turn uncovers no corners, and the transparent fill therefore gives no reason to add
    // alpha.
    ASSERT_EQ(now.format(), PixelFormat::rgb8());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // For 30 x 17, the old top-left pixel (0, 0) moves to (16, 0) and the old top-right pixel
        // (29, 0) to (16, 29).
        ASSERT_EQ(std::memcmp(now.pixel(height - 1 - y, x), background.pixel(x, y), 3), 0) << x << "," << y;
      }
    }
    // The layer covers rows 2 to 6, which become columns H - 7 to H - 3, and columns -3 to 4,
    // which become rows -3 to 4. With H = 17 that is {10, -3, 5, 8}.
    EXPECT_EQ(turned.find_layer(5)->bounds(), (Rect{height - 7, -3, 5, 8}));

    struct Turns {
      const char* name;
      std::vector<double> angles;
    };
    // Each list adds up to a whole number of turns, within 0.008 degrees. The last pair is 0.004
    // degrees off a quarter turn each time and must be taken as exact, since resampling would
    // alter bytes.
    for (const Turns& turns : {Turns{"+90 -90", {90.0, -90.0}}, Turns{"4 x +90", {90.0, 90.0, 90.0, 90.0}},
                               Turns{"2 x 180", {180.0, -180.0}}, Turns{"-270 +270", {-270.0, 270.0}},
                               Turns{"near quarter turns", {90.004, -89.996}}}) {
      SCOPED_TRACE(turns.name);
      Document document = before;
      for (const double angle : turns.angles) ASSERT_TRUE(rotate_document_arbitrary(document, angle, kClear));
      test::expect_same_document(document, before);
    }
  }
}

// The plan of a turn says, before anything turns, the canvas and, for each pixel layer, the
// bounds and format the turn gives it: quarter, half and any turns, with a transparent and
// an opaque fill, layers inside, across and outside the canvas, the background among them.
TEST(RotateDocumentArbitrary, ThePlanGivesTheCanvasAndEveryLayerTheTurnGives) {
  // On the 25 x 14 canvas layers 5 and 6 also lie wholly outside, to the left and to the upper
  // right.
  std::vector<Layer> extra;
  extra.push_back(patterned_layer(5, {-9, 2, 8, 5}));
  extra.push_back(patterned_layer(6, {30, -40, 6, 3}, PixelFormat::gray8()));
  extra.push_back(patterned_layer(7, {-50, -50, 4, 4}));  // off the canvas
  // Columns 14 to 25 and rows 6 to 14 reach one pixel past the right and bottom edges.
  extra.push_back(patterned_layer(8, {14, 6, 12, 9}, PixelFormat::rgb8()));
  for (const EditColor fill : {kClear, EditColor{9, 8, 7, 255}}) {
    // 0.004 and 89.995 are within a few thousandths of a degree of no turn and a quarter turn,
    // where plan and turn must agree on whether to resample.
    for (const double angle : {33.0, -17.5, 90.0, -90.0, 180.0, 120.0, -135.0, 359.5, 0.004, 1.0, 89.995}) {
      SCOPED_TRACE(std::to_string(angle) + (fill.a == 0 ? ", clear" : ", opaque"));
      Document document = rotating_document(25, 14);
      for (const Layer& layer : extra) document.add_layer(layer);
      const DocumentTurn turn = plan_document_turn(document.width(), document.height(), angle);
      std::vector<std::pair<std::uint64_t, CroppedPixels>> planned;
      // The group, id 3, is left out because only pixel layers are planned; its child 4 is found
      // by id all the same.
      for (const std::uint64_t id : {1, 2, 4, 5, 6, 7, 8}) {
        const Layer& layer = *document.find_layer(id);
        // Bounds and format are read here because the turn below changes the layers they come
        // from.
        planned.emplace_back(id, turned_pixels(turn, fill, layer.bounds(), layer.pixels().format(),
                                               carried_pixels(layer)));
      }
      ASSERT_TRUE(rotate_document_arbitrary(document, angle, fill));
      EXPECT_EQ(document.width(), turn.width);
      EXPECT_EQ(document.height(), turn.height);
      for (const auto& [id, pixels] : planned) {
        SCOPED_TRACE(id);
        const Layer& layer = *document.find_layer(id);
        EXPECT_EQ(layer.bounds(), pixels.bounds);
        // A layer may end up with nothing left. Its format then carries no meaning, and only the
        // emptiness of its pixels is checked.
        if (!pixels.bounds.empty()) {
          EXPECT_EQ(layer.pixels().format(), pixels.format);
          EXPECT_EQ(layer.pixels().width(), pixels.bounds.width);
          EXPECT_EQ(layer.pixels().height(), pixels.bounds.height);
        } else {
          EXPECT_TRUE(layer.pixels().empty());
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestro
