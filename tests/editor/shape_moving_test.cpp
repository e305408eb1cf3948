// Moving vector shape layers of real files: a shape that only its data shows is drawn again
// where it stands, a shape's pattern goes with its pixels, a moved path keeps the points a file
// holds, and the written file shows the moved shape as the document does, also after a turn
// or a resize of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host_editor.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/shape_drawing.h"
#include "model/vector_shape_content.h"
#include "reopen_comparison.h"
#include "render_difference.h"
#include "support/corpus_bytes.h"
#include "support/pixel_bytes.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

std::vector<std::uint8_t> pixel_at(const Layer& layer, int x, int y) {
  const std::uint8_t* p = layer.pixels().pixel(x - layer.bounds().x, y - layer.bounds().y);
  return {p[0], p[1], p[2], p[3]};
}

// How many bytes of two images differ; all of the larger when their sizes differ.
std::size_t differing_bytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t out = 0;
  for (std::size_t i = 0; i < a.size(); ++i) out += a[i] != b[i];
  return out;
}

// layer_mask_data's layer "1" is a blue ellipse whose vector-mask density is below 255: its
// fill shows faintly over all of the canvas beyond the outline, so a file's pixels cannot
// hold it and a reader draws it from its data. Moved by (7, -5), the ellipse is the one
// before the move shifted by whole pixels, and the canvas it leaves or reaches is covered by
// the faint fill as everywhere beyond the outline (the original's corner shows it); the
// written PSD and PSB show it where the document does.
TEST(ShapeMoving, AShapeOnlyItsDataShowsIsDrawnAgainWhereItStands) {
  for (const char* file : {"psd-tools/layer_mask_data.psd", "psd-tools/layer_mask_data.psb"}) {
    SCOPED_TRACE(file);
    test::HostEditor editor(test::corpus_bytes(file));
    ASSERT_TRUE(editor.is_open()) << editor.open_error();
    // The layer's look: its drawing over the whole canvas.
    const Layer before = layer_with_whole_shape_drawing(*editor.document().find_layer(2), Rect{0, 0, 200, 200});
    ASSERT_EQ(before.name(), "1");
    ASSERT_TRUE(before.vector_shape());
    ASSERT_LT(before.vector_shape()->density, 255);
    const Rect canvas{0, 0, 200, 200};
    ASSERT_EQ(before.bounds(), canvas);
    const std::vector<std::uint8_t> beyond = pixel_at(before, 0, 0);
    ASSERT_GT(beyond[3], 0);

    // From where it stands: what its outline reaches.
    const Rect place = editor.document().find_layer(2)->bounds();
    ASSERT_EQ(editor.send(R"({"op":"move_layer","layerId":"2","x":)" + std::to_string(place.x + 7) +
                          R"(,"y":)" + std::to_string(place.y - 5) + "}"),
              "");
    const Layer moved = layer_with_whole_shape_drawing(*editor.document().find_layer(2), Rect{0, 0, 200, 200});
    ASSERT_EQ(moved.bounds(), canvas);
    int mismatches = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        const bool from_canvas = canvas.contains(x - 7, y + 5);
        const std::vector<std::uint8_t> want = from_canvas ? pixel_at(before, x - 7, y + 5) : beyond;
        mismatches += pixel_at(moved, x, y) != want;
      }
    }
    EXPECT_EQ(mismatches, 0);

    const test::HostImage render = editor.render();
    for (const bool psb : {false, true}) {
      test::HostEditor reopened(editor.write_psd(psb));
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      EXPECT_EQ(test::render_difference(reopened.render(), render), test::RenderDifference{}) << "PSB " << psb;
    }
  }
}

// adjustment-fillers' "Ellipse 1" is filled with a pattern. Moved by (7, -5), its pixels are
// the drawing shifted; its shape, drawn again from the data a file keeps of it, gives the
// same pixels: the pattern went with the shape.
TEST(ShapeMoving, AShapesPatternGoesWithItsPixels) {
  test::HostEditor editor(test::corpus_bytes("psd-tools/adjustment-fillers.psd"));
  ASSERT_TRUE(editor.is_open()) << editor.open_error();
  const Layer& ellipse = *editor.document().find_layer(5);
  ASSERT_EQ(ellipse.name(), "Ellipse 1");
  ASSERT_TRUE(ellipse.vector_shape());
  ASSERT_EQ(ellipse.vector_shape()->fill.kind, VectorFillKind::pattern);
  const Rect before = ellipse.bounds();
  const std::vector<std::uint8_t> pixels = test::stored_bytes(ellipse.pixels());

  ASSERT_EQ(editor.send(R"({"op":"move_layer","layerId":"5","x":)" + std::to_string(before.x + 7) +
                        R"(,"y":)" + std::to_string(before.y - 5) + "}"),
            "");
  const Layer& moved = *editor.document().find_layer(5);
  EXPECT_EQ(moved.bounds(), (Rect{before.x + 7, before.y - 5, before.width, before.height}));
  EXPECT_EQ(differing_bytes(test::stored_bytes(moved.pixels()), pixels), 0u);
  Layer drawn = moved;
  update_vector_shape_raster(drawn, Rect{0, 0, 512, 512}, &editor.document().metadata().patterns);
  EXPECT_EQ(drawn.bounds(), moved.bounds());
  EXPECT_EQ(differing_bytes(test::stored_bytes(drawn.pixels()), pixels), 0u);
}

// clipping-mask's "Shape 4" (a 360 x 200 canvas) moved by (7, -5): a file holds path points as
// 8.24 fractions of the canvas, in which 7 / 360 and 5 / 200 are not exact. The moved path is
// the one the written PSD and PSB give back, point for point, so a turn by 30 degrees and a
// resize, which draw the shape again from its path, leave the document and the reopened file
// alike to the byte.
TEST(ShapeMoving, AMovedPathIsTheOneItsFileGivesBack) {
  for (const bool psb : {false, true}) {
    SCOPED_TRACE(psb ? "PSB" : "PSD");
    test::HostEditor editor(test::corpus_bytes("psd-tools/clipping-mask.psd"));
    ASSERT_TRUE(editor.is_open()) << editor.open_error();
    const Layer& shape = *editor.document().find_layer(5);
    ASSERT_EQ(shape.name(), "Shape 4");
    ASSERT_TRUE(shape.vector_shape());
    const std::string move = R"({"op":"move_layer","layerId":"5","x":)" + std::to_string(shape.bounds().x + 7) +
                             R"(,"y":)" + std::to_string(shape.bounds().y - 5) + "}";
    ASSERT_EQ(editor.send(move), "");
    test::HostEditor reopened(editor.write_psd(psb));
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    ASSERT_TRUE(reopened.document().find_layer(5)->vector_shape());
    EXPECT_EQ(reopened.document().find_layer(5)->vector_shape()->path.subpaths,
              editor.document().find_layer(5)->vector_shape()->path.subpaths);

    const std::vector<std::string> follow_up = {R"({"op":"rotate","degrees":30})",
                                                R"({"op":"resize","width":240,"height":133})"};
    const test::ReopenComparison comparison = test::compare_reopened(editor, psb, follow_up);
    EXPECT_TRUE(comparison.within(0)) << comparison;
  }
}

}  // namespace
}  // namespace kestro
