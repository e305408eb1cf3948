// A layer clipped to a stroked shape, saved and opened again: the shape's stroke shows above
// what is clipped to it, drawn alike in the document and in the reopened file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host_editor.h"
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

}  // namespace
}  // namespace kestro
