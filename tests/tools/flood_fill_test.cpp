// Tests of the flood fill, against a plain breadth-first reference for the region.
#include "tools/flood_fill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "support/bad_settings_support.h"
#include "tool_test_support.h"
#include "tools/color_tolerance.h"

namespace kestro {
namespace {

using test::ToolDocument;

EditOptions bucket(int tolerance, bool contiguous, EditColor c = {255, 0, 0, 255}) {
  EditOptions options;
  options.tolerance = tolerance;
  options.contiguous = contiguous;
  options.color = c;
  return options;
}

// The pixels a fill from (x, y) reaches, by a plain queue over 4-neighbours.
std::vector<bool> reference_region(const PixelBuffer& pixels, int x, int y, int tolerance,
                                   bool contiguous) {
  const int w = pixels.width(), h = pixels.height(), n = pixels.format().channels;
  std::vector<bool> in(std::size_t(w) * h, false);
  // The seed points into the buffer itself, so the buffer must not change while the region is
  // being worked out; callers pass a copy made before the fill.
  const std::uint8_t* seed = pixels.pixel(x, y);
  const auto matches = [&](int px, int py) {
    // The comparison gets all channels of the format, so on an RGBA layer alpha counts too.
    return color_within_tolerance(pixels.pixel(px, py), seed, std::uint16_t(n), tolerance);
  };
  // Without contiguity the start only supplies the colour, and each pixel is judged alone.
  if (!contiguous) {
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) in[std::size_t(py) * w + px] = matches(px, py);
    return in;
  }
  std::deque<std::pair<int, int>> queue{{x, y}};
  // Pixels are marked when they enter the queue, not when they leave it, so a pixel with several
  // neighbours in the region is queued once.
  in[std::size_t(y) * w + x] = true;
  while (!queue.empty()) {
    const auto [px, py] = queue.front();
    queue.pop_front();
    const int next[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
    for (const auto& q : next) {
      // The bounds check comes before matches(), which would otherwise read a pixel outside the
      // buffer.
      if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h) continue;
      if (in[std::size_t(q[1]) * w + q[0]] || !matches(q[0], q[1])) continue;
      in[std::size_t(q[1]) * w + q[0]] = true;
      queue.push_back({q[0], q[1]});
    }
  }
  return in;
}

TEST(FloodFill, RegionMatchesTheReferenceOnRandomImages) {
  // A fixed seed gives the same images on every run, so a failing round can be repeated.
  std::mt19937 random(17);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int w = 5 + int(random() % 30), h = 5 + int(random() % 30);
    ToolDocument doc(w, h, PixelFormat::rgba8(), {0, 0, 0, 255});
    PixelBuffer& pixels = doc.document.find_layer(doc.id)->pixels();
    // Few grey levels, so that regions are large and twisted.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The levels are 0, 20 and 40. None has a red of 255, so after the fill a red of 255 marks
        // exactly the painted pixels.
        const std::uint8_t v = std::uint8_t((random() % 3) * 20);
        std::uint8_t* p = pixels.pixel(x, y);
        p[0] = p[1] = p[2] = v;
      }
    }
    // The fill overwrites the layer, so the reference works from this copy.
    const PixelBuffer original = pixels;
    const int x = int(random() % w), y = int(random() % h);
    const int tolerance = round % 2 == 0 ? 0 : 15;
    // Rounds 3, 7, 11 and so on are global. They are odd, so they run with tolerance 15, while the
    // contiguous rounds cover both tolerances.
    const bool contiguous = round % 4 != 3;
    const std::vector<bool> expected = reference_region(original, x, y, tolerance, contiguous);
    flood_fill(doc.document, doc.id, x, y, bucket(tolerance, contiguous, {255, 0, 0, 255}));
    for (int py = 0; py < h; ++py) {
      for (int px = 0; px < w; ++px) {
        ASSERT_EQ(doc.at(px, py).r == 255, expected[std::size_t(py) * w + px]) << px << "," << py;
      }
    }
  }
}

TEST(FloodFill, DiagonalTouchIsNotConnected) {
  // Two black squares meeting at one corner, on white.
  ToolDocument doc(6, 6, PixelFormat::rgba8(), {255, 255, 255, 255});
  PixelBuffer& pixels = doc.document.find_layer(doc.id)->pixels();
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      // The condition holds in the top left and bottom right quadrants. Clearing three bytes makes
      // them black and keeps alpha at 255.
      if ((x < 3) == (y < 3)) std::memset(pixels.pixel(x, y), 0, 3);
    }
  }
  for (bool contiguous : {true, false}) {
    // Each pass fills its own copy; otherwise the global pass would start from an already red
    // square.
    ToolDocument copy = doc;
    const Rect changed = flood_fill(copy.document, copy.id, 0, 0, bucket(0, contiguous));
    // The result is the bounding rectangle of the change: the global fill reports 6 x 6 although
    // the two white quadrants stay as they were.
    EXPECT_EQ(changed, contiguous ? (Rect{0, 0, 3, 3}) : (Rect{0, 0, 6, 6}));
    // White also has a red of 255, so green has to be 0 as well before the pixel counts as filled.
    EXPECT_EQ(copy.at(4, 4).r == 255 && copy.at(4, 4).g == 0, !contiguous);
  }
}

TEST(FloodFill, StartAndEdgeCases) {
  struct Case {
    const char* name;
    int x, y;
    int tolerance;
    EditColor colour;
    bool preserve;
    bool changes;
  };
  // The canvas is 20 x 20 but the layer covers only its top left 10 x 10, so (15, 15) is on the
  // canvas and off the layer. The pixels from (5, 5) to (9, 9) are made transparent, which puts
  // the start (6, 6) on transparency and (1, 1) on opaque colour.
  const Case cases[] = {{"same colour changes nothing", 1, 1, 0, {9, 9, 9, 255}, false, false},
                        {"outside the canvas", -1, 1, 255, {255, 0, 0, 255}, false, false},
                        {"canvas outside the layer", 15, 15, 255, {255, 0, 0, 255}, false, false},
                        {"transparent start under preserve", 6, 6, 255, {255, 0, 0, 255}, true, false},
                        {"opaque start under preserve", 1, 1, 255, {255, 0, 0, 255}, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDocument doc(20, 20, PixelFormat::rgba8(), {9, 9, 9, 255}, "Layer", {0, 0, 10, 10});
    for (int y = 5; y < 10; ++y) {
      for (int x = 5; x < 10; ++x) doc.document.find_layer(doc.id)->pixels().pixel(x, y)[3] = 0;
    }
    EditOptions options = bucket(c.tolerance, true, c.colour);
    options.preserve_transparency = c.preserve;
    const Rect changed = flood_fill(doc.document, doc.id, c.x, c.y, options);
    EXPECT_EQ(!changed.empty(), c.changes);
    // Tolerance 255 accepts every colour, but never spreads into transparency when preserved.
    if (c.changes) {
      EXPECT_EQ(doc.at(7, 7).a, 0);
    }
  }
}

TEST(FloodFill, FeatherSoftensTheRegionBorder) {
  ToolDocument doc(10, 10, PixelFormat::rgba8(), {0, 0, 0, 0});
  PixelBuffer& pixels = doc.document.find_layer(doc.id)->pixels();
  // The wall differs from the other pixels only in alpha, which is enough at tolerance 0. It
  // crosses all ten rows, so the contiguous fill cannot get round it.
  for (int y = 0; y < 10; ++y) pixels.pixel(5, y)[3] = 255;  // a wall at x = 5
  EditOptions options = bucket(0, true);
  options.feather = 2;
  flood_fill(doc.document, doc.id, 0, 0, options);
  EXPECT_EQ(doc.at(4, 5).a, 128);  // next to the wall: s(1/2)
  // Two pixels from the wall the weight is s(2/2) = 1, so the softening ends here.
  EXPECT_EQ(doc.at(3, 5).a, 255);
  EXPECT_EQ(doc.at(6, 5).a, 0);
}

TEST(FloodFill, LargeUniformLayerFillsWithoutDeepWork) {
  ToolDocument doc(4000, 4000, PixelFormat::rgba8(), {1, 2, 3, 255});
  int progress = 0;
  EditOptions options = bucket(0, true);
  options.row_done = [&progress] { ++progress; };
  // The reset comes after the document is built, so its own pixel buffer of four bytes a pixel is
  // not counted.
  test::reset_largest_allocation();
  EXPECT_EQ(flood_fill(doc.document, doc.id, 1234, 2345, options), (Rect{0, 0, 4000, 4000}));
  // The region mask of one byte a pixel is the largest thing the fill holds; its work list
  // of row spans stays small.
  EXPECT_EQ(test::largest_allocation(), 4000u * 4000u);
  EXPECT_EQ(doc.at(0, 0), (EditColor{255, 0, 0, 255}));
  EXPECT_EQ(doc.at(3999, 3999), (EditColor{255, 0, 0, 255}));
  // In integer arithmetic 32000000 / 4096 is 7812, so at least 7811 calls are expected. This is a
  // lower bound only; more calls are fine.
  EXPECT_GE(progress, 2 * 16000000 / 4096 - 1);
}

}  // namespace
}  // namespace kestro
