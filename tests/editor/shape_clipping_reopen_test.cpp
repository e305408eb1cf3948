// A layer clipped to a stroked shape, saved and opened again: the shape's stroke shows above
// what is clipped to it, drawn alike in the document and in the reopened file, and as the pair
// drawn from its parts by brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "host_editor.h"
#include "render_difference.h"
#include "model/layer.h"
#include "model/vector_shape_content.h"
#include "vector/shape_apart_images.h"
#include "reopen_comparison.h"
#include "support/corpus_bytes.h"
#include "support/pixel_bytes.h"

namespace kestro {
namespace {

// adjustment-fillers stores no pixels for its shapes, so the engine draws them on opening,
// each stroked shape's fill and stroke apart. "Polygon 2" clipped to the stroked "Polygon 1"
// and "Ellipse 1" clipped to the stroked "Polygon 2" make those bases draw their strokes again
// above the run. The written file holds each base's pixels, which are the engine's drawing:
// the reopened file takes the same stroke apart from the fill (byte for byte) and renders
// as the document does, as PSD and as PSB.
TEST(ShapeClippingReopen, AStrokedBaseDrawsItsStrokeAlikeAfterAReopen) {
  struct Case {
    std::uint64_t clipped;
    std::uint64_t base;
    const char* base_name;
  };
  for (const Case c : {Case{4, 3, "Polygon 1"}, Case{5, 4, "Polygon 2"}}) {
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(std::string(c.base_name) + (psb ? " PSB" : " PSD"));
      test::HostEditor editor(test::corpus_bytes("psd-tools/adjustment-fillers.psd"));
      ASSERT_TRUE(editor.is_open()) << editor.open_error();
      ASSERT_EQ(editor.document().find_layer(c.base)->name(), c.base_name);
      ASSERT_EQ(editor.send(R"({"op":"set_clipping","clipping":true,"layerId":)" + std::to_string(c.clipped) + "}"), "");
      const Rect canvas = Rect::from_size(editor.document().width(), editor.document().height());
      const std::shared_ptr<const ShapeApartImages> drawn =
          vector_shape_apart_images(*editor.document().find_layer(c.base), canvas, &editor.document().metadata().patterns);
      ASSERT_TRUE(drawn);

      test::HostEditor reopened(editor.write_psd(psb));
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      const std::shared_ptr<const ShapeApartImages> read = vector_shape_apart_images(
          *reopened.document().find_layer(c.base), canvas, &reopened.document().metadata().patterns);
      ASSERT_TRUE(read);
      EXPECT_TRUE(test::stored_bytes(read->stroke) == test::stored_bytes(drawn->stroke));
      EXPECT_TRUE(test::stored_bytes(read->fill) == test::stored_bytes(drawn->fill));
      const test::ReopenComparison comparison = test::compare_reopened(editor, psb);
      EXPECT_TRUE(comparison.within(0)) << comparison;
    }
  }
}

// One pixel of the clipped pair, drawn by brute force from its parts over nothing: the base's
// fill (colour fc, coverage f) with the member clipped to it over it (colour zc, coverage k),
// and the base's outside stroke (colour sc, coverage s), which covers the part of the pixel
// the fill leaves (the two share the path's edge, so their areas add), above both.
std::array<double, 4> brute_force_pair_pixel(const std::uint8_t* fill, const std::uint8_t* stroke,
                                             const std::uint8_t* member) {
  const double f = fill[3] / 255.0;
  const double s = stroke[3] / 255.0;
  const double k = member == nullptr ? 0.0 : member[3] / 255.0;
  std::array<double, 4> out{0.0, 0.0, 0.0, std::min(1.0, f + s) * 255.0};
  if (!(f + s > 0.0)) return out;
  for (int c = 0; c < 3; ++c) {
    const double under = fill[c] + (member == nullptr ? 0.0 : (member[c] - fill[c]) * k);
    out[c] = (stroke[c] * s + under * f) / (f + s);
  }
  return out;
}

// stroke-effects.psd: "Stroke InsetFrame" (17) clipped to "Stroke OutsetFrame" (16), a shape
// with a one-pixel outside stroke; cropped to 16 x 55 above them, which draws 16 again from its
// path (its fill and stroke apart), and 16 moved into the new canvas, where 17 does not reach.
// The document drew 16's stroke a second time over its own pixels, whose colours already held
// it, darker by up to 63 levels along its edges (rows 0-16, columns 7-15); the reopened file,
// whose pixels the reader takes as stored, drew it once. With every other layer hidden, both
// render the pair as it is drawn from the shape's own fill and stroke coverage and 17's pixels
// (within a level of rounding), and the same bytes.
TEST(ShapeClippingReopen, AClippedPairCroppedAndMovedRendersAsItsBruteForceDrawing) {
  test::HostEditor editor(test::corpus_bytes("psd-tools/effects/stroke-effects.psd"));
  ASSERT_TRUE(editor.is_open()) << editor.open_error();
  ASSERT_EQ(editor.document().find_layer(16)->name(), "Stroke OutsetFrame");
  ASSERT_EQ(editor.document().find_layer(17)->name(), "Stroke InsetFrame");
  for (const char* command : {R"({"op":"set_clipping","layerId":"17","clipping":true})",
                              R"({"op":"crop","x":29,"y":17,"width":16,"height":55})",
                              R"({"op":"move_layer","layerId":"16","x":6,"y":-7})"}) {
    ASSERT_EQ(editor.send(command), "") << command;
  }
  for (const int hidden : {1, 6, 14, 15, 18}) {
    ASSERT_EQ(editor.send(R"({"op":"set_visible","visible":false,"layerId":")" + std::to_string(hidden) + "\"}"),
              "");
  }
  const Layer& base = *editor.document().find_layer(16);
  const Layer& member = *editor.document().find_layer(17);
  const VectorShapeContent& shape = *base.vector_shape();
  const Rect at = base.bounds();
  ASSERT_EQ(shape.stroke.alignment, 2);  // outside
  const Rect canvas = Rect::from_size(editor.document().width(), editor.document().height());
  const std::shared_ptr<const ShapeApartImages> apart =
      vector_shape_apart_images(base, canvas, &editor.document().metadata().patterns);
  ASSERT_TRUE(apart);
  ASSERT_EQ(apart->bounds, at);
  const test::HostImage shown = editor.render();
  ASSERT_EQ(shown.width, 16);
  ASSERT_EQ(shown.height, 55);
  int drawn = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      std::array<double, 4> expected{0, 0, 0, 0};
      if (at.contains(x, y)) {
        const std::uint8_t* clipped =
            member.bounds().contains(x, y) ? member.pixels().pixel(x - member.bounds().x, y - member.bounds().y)
                                           : nullptr;
        expected = brute_force_pair_pixel(apart->fill.pixel(x - at.x, y - at.y),
                                          apart->stroke.pixel(x - at.x, y - at.y), clipped);
      }
      const std::uint8_t* got = &shown.rgba[(std::size_t(y) * shown.width + x) * 4];
      drawn += got[3] != 0;
      EXPECT_LE(std::fabs(got[3] - expected[3]), 1.0) << x << ", " << y;
      if (got[3] == 0) continue;
      for (int c = 0; c < 3; ++c) EXPECT_LE(std::fabs(got[c] - expected[c]), 1.0) << x << ", " << y << " channel " << c;
    }
  }
  EXPECT_GT(drawn, 100);
  test::HostEditor reopened(editor.write_psd());
  ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
  EXPECT_EQ(test::render_difference(reopened.render(), shown), test::RenderDifference{});
}

}  // namespace
}  // namespace kestro
