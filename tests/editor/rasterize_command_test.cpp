// Tests of "rasterize_layer".
#include "editor/rasterize_command.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include "color/adjustment_layer_metadata.h"
#include "editor_test_support.h"
#include "model/layer_locks.h"
#include "model/vector_shape_content.h"
#include "support/geometry_fixtures.h"

namespace kestro {
namespace {

using test::must;
using test::run;

TEST(RasterizeCommand, DropsTextSmartObjectAndVectorDataButKeepsThePixels) {
  auto editor = new_canvas_editor(10, 10);
  Document& document = editor->current.document;
  Layer& layer = document.add_layer(test::patterned_layer(2, {1, 1, 4, 4}));
  layer.metadata()["kestro.text"] = "words";
  layer.metadata()["kestro.text.transform"] = "1 0 0 1 0 0";
  layer.metadata()["kestro.psd.text_engine"] = "x";
  layer.metadata()["kestro.textual"] = "x";  // a byte prefix: it goes too
  layer.metadata()["kestro.other"] = "kept";
  layer.unknown_psd_blocks() = {{"TySh", {1}}, {"luni", {2}}, {"Txt2", {3}}, {"tySh", {4}}};
  layer.set_vector_shape(VectorShapeContent{});
  test::make_smart_object(document, layer);
  const PixelBuffer pixels = layer.pixels();

  must(*editor, R"({"op":"rasterize_layer","layerId":2})");

  const Layer& plain = *editor->current.document.find_layer(2);
  EXPECT_EQ(plain.metadata(), (LayerMetadata{{"kestro.other", "kept"}}));
  ASSERT_EQ(plain.unknown_psd_blocks().size(), 1u);
  EXPECT_EQ(plain.unknown_psd_blocks()[0].key, "luni");
  EXPECT_FALSE(plain.vector_shape());
  EXPECT_EQ(kestro::test::stored_bytes(plain.pixels()), kestro::test::stored_bytes(pixels));
  EXPECT_EQ(plain.bounds(), (Rect{1, 1, 4, 4}));
}

TEST(RasterizeCommand, AnAdjustmentKindWithoutSettingsBecomesAPixelLayer) {
  auto editor = new_canvas_editor(10, 10);
  Layer odd(2, "odd", LayerKind::adjustment);
  odd.set_opacity(0.5f);
  odd.set_blend_mode(BlendMode::multiply);
  odd.set_mask(test::patterned_mask({0, 0, 3, 3}));
  editor->current.document.add_layer(odd);
  must(*editor, R"({"op":"rasterize_layer"})");
  const Layer& layer = *editor->current.document.find_layer(2);
  EXPECT_EQ(layer.kind(), LayerKind::pixel);
  EXPECT_EQ(layer.name(), "odd");
  EXPECT_EQ(layer.opacity(), 0.5f);
  EXPECT_EQ(layer.blend_mode(), BlendMode::multiply);
  EXPECT_EQ(layer.mask()->bounds, (Rect{0, 0, 3, 3}));
}

TEST(RasterizeCommand, RefusesGroupsAdjustmentsAndLockedPixels) {
  struct Case {
    const char* name;
    std::function<void(Document&)> setup;
    const char* error;
  };
  const Case cases[] = {
      {"group", [](Document& d) { d.add_layer(Layer(2, "g", LayerKind::group)); },
       "分组或调整图层暂不支持单独栅格化。"},
      {"adjustment",
       [](Document& d) {
         Layer adjustment(2, "a", LayerKind::adjustment);
         configure_adjustment_layer(adjustment, AdjustmentSettings{});
         d.add_layer(adjustment);
       },
       "分组或调整图层暂不支持单独栅格化。"},
      {"locked pixels", [](Document& d) { set_layer_locks_image_pixels(*d.find_layer(1), true); },
       "图层像素已锁定。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = new_canvas_editor(10, 10);
    c.setup(editor->current.document);
    const std::string before = snapshot_text(*editor);
    EXPECT_EQ(run(*editor, R"({"op":"rasterize_layer"})"), c.error);
    EXPECT_EQ(snapshot_text(*editor), before);
  }
}

}  // namespace
}  // namespace kestro
