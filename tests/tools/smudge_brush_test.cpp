// Tests of the smudge brush.
#include "tools/smudge_brush.h"

#include <gtest/gtest.h>

#include <vector>

#include "tool_test_support.h"

namespace kestro {
namespace {

using test::ToolDocument;

// Red on the left of x = 30, blue from there on.
ToolDocument red_blue() {
  ToolDocument doc(60, 40, PixelFormat::rgba8(), {255, 0, 0, 255});
  Layer& layer = *doc.document.find_layer(doc.id);
  for (int y = 0; y < 40; ++y) {
    for (int x = 30; x < 60; ++x) {
      std::uint8_t* p = layer.pixels().pixel(x, y);
      p[0] = 0;
      p[2] = 255;
    }
  }
  return doc;
}

TEST(SmudgeBrushSegment, FullStrengthCarriesTheFirstSampleUnchanged) {
  ToolDocument doc = red_blue();
  EditOptions options;
  options.size = 5;
  SmudgeState state;
  smudge_brush_segment(doc.document, doc.id, 20, 20, 45, 20, options, state);
  EXPECT_EQ(doc.at(45, 20), (EditColor{255, 0, 0, 255}));
  EXPECT_EQ(doc.at(47, 20), (EditColor{255, 0, 0, 255}));
  // The sample was taken around (20, 20), columns 18 to 22, which are pure red; at full strength
  // the dabs over blue must not alter it.
  for (std::size_t i = 0; i < state.sample.size(); i += 4) EXPECT_EQ(state.sample[i], 255);
}

TEST(SmudgeBrushSegment, HalfStrengthPicksUpWhatItPasses) {
  ToolDocument doc = red_blue();
  EditOptions options;
  options.size = 5;
  options.color = {0, 0, 0, 128};
  SmudgeState state;
  smudge_brush_segment(doc.document, doc.id, 20, 20, 50, 20, options, state);
  // The sample is 5 by 5 pixels of four bytes, so row 2, column 2 is its centre.
  const std::uint8_t* centre = &state.sample[(2 * 5 + 2) * 4];
  EXPECT_LT(centre[0], 128);  // mostly blue by now
  EXPECT_GT(centre[2], 128);
  EXPECT_GT(doc.at(35, 20).r, 0);  // red dragged into the blue
}

TEST(SmudgeBrushSegment, StepsEveryFifthOfTheRadius) {
  struct Case {
    int size;
    std::vector<int> centres;
  };
  // Size 20 has radius 10 and steps of 2, so 10 pixels take five dabs; size 3 has radius 1 and its
  // step is held at one pixel, giving ten. The start point gets no dab.
  const Case cases[] = {{20, {52, 54, 56, 58, 60}}, {3, {51, 52, 53, 54, 55, 56, 57, 58, 59, 60}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ToolDocument doc(100, 100, PixelFormat::rgba8(), {9, 9, 9, 255});
    EditOptions options;
    options.size = c.size;
    const int edge_row = 50 + c.size / 2;  // reached only straight below a dab centre
    std::vector<int> seen;
    // The filter accepts each pixel it is asked about and serves just to observe: on the lowest
    // row a dab touches its centre column alone, so the recorded x values are the dab centres in
    // order.
    options.pixel_filter = [&](int x, int y) {
      if (y == edge_row) seen.push_back(x);
      return true;
    };
    smudge_brush_segment(doc.document, doc.id, 50, 50, 60, 50, options);
    EXPECT_EQ(seen, c.centres);
  }
}

TEST(SmudgeBrushSegment, PreservedTransparencyStaysTransparent) {
  ToolDocument doc = red_blue();
  Layer& layer = *doc.document.find_layer(doc.id);
  for (int x = 0; x < 60; ++x) layer.pixels().pixel(x, 20)[3] = 0;
  EditOptions options;
  options.size = 7;
  options.preserve_transparency = true;
  smudge_brush_segment(doc.document, doc.id, 10, 20, 50, 20, options);
  for (int x = 0; x < 60; ++x) EXPECT_EQ(doc.at(x, 20).a, 0);
  for (int x = 0; x < 60; ++x) EXPECT_EQ(doc.at(x, 21).a, 255);
}

}  // namespace
}  // namespace kestro
