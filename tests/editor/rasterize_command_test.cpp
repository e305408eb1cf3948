// Tests of "rasterize_layer".
#include "editor/rasterize_command.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "color/adjustment_layer_metadata.h"
#include "editor_test_support.h"
#include "host_editor.h"
#include "model/layer_flags.h"
#include "model/layer_locks.h"
#include "model/layer_vector_mask.h"
#include "model/vector_shape_content.h"
#include "render_difference.h"
#include "support/corpus_bytes.h"
#include "support/geometry_fixtures.h"

namespace kestro {
namespace {

using test::HostEditor;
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

// A shape keeps nothing a reader would draw it from again: its fill, outline, stroke and
// live-shape blocks, its "kestro.vector." keys and the record's "pixels irrelevant" flag go;
// a vector mask beside it, and the blocks of a layer that has only a vector mask, stay.
TEST(RasterizeCommand, AShapeLeavesItsPixelsAlone) {
  struct Case {
    const char* name;
    bool shape;           // holds a VectorShapeContent
    bool vector_mask;     // holds a LayerVectorMask
    std::vector<std::string> kept_blocks;
    std::vector<std::string> blocks_after;
  };
  const Case cases[] = {
      {"a shape read from a file", true, false,
       {"SoCo", "vmsk", "vstk", "vogk", "vowv", "lyid", "lfx2"}, {"lyid", "lfx2"}},
      {"a shape whose blocks did not read", false, false, {"vscg", "vsms", "vstk", "lyid"}, {"lyid"}},
      {"a shape with a vector mask besides", true, true, {"GdFl", "vmsk", "lyid"}, {"lyid"}},
      {"a layer with a vector mask alone", false, true, {"vmsk", "lyid"}, {"vmsk", "lyid"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = new_canvas_editor(10, 10);
    Layer& layer = editor->current.document.add_layer(test::patterned_layer(2, {1, 1, 4, 4}));
    if (c.shape) layer.set_vector_shape(VectorShapeContent{});
    if (c.vector_mask) layer.set_vector_mask(LayerVectorMask{});
    layer.metadata()["kestro.vector.shape"] = "1";
    layer.metadata()["kestro.vector.raster_status"] = "psd_raster_preview";
    if (!c.shape && !c.vector_mask) layer.metadata()["kestro.vector.lock"] = "unparsed";
    set_layer_psd_record_flags(layer, 0x18);
    for (const std::string& key : c.kept_blocks) layer.unknown_psd_blocks().push_back({key, {1}});
    const PixelBuffer pixels = layer.pixels();
    const bool shape_like = c.shape || !c.vector_mask;

    must(*editor, R"({"op":"rasterize_layer","layerId":2})");

    const Layer& plain = *editor->current.document.find_layer(2);
    EXPECT_FALSE(plain.vector_shape());
    EXPECT_EQ(plain.vector_mask() != nullptr, c.vector_mask);
    std::vector<std::string> keys;
    for (const UnknownPsdBlock& block : plain.unknown_psd_blocks()) keys.push_back(block.key);
    EXPECT_EQ(keys, c.blocks_after);
    EXPECT_EQ(plain.metadata().count("kestro.vector.shape"), shape_like ? 0u : 1u);
    EXPECT_EQ(layer_psd_record_flags(plain), shape_like ? 0x08 : 0x18);
    EXPECT_EQ(kestro::test::stored_bytes(plain.pixels()), kestro::test::stored_bytes(pixels));
  }
}

// The vector layers of three Photoshop files, rasterized and then emptied (erased with the
// brush, or cleared) or cut away by a crop, are written as pixels: opened again, they render
// as the document does (after a crop also once the canvas turns, bringing what lies around it
// into view), and none is a shape. Rasterizing alone changes nothing on screen. Every layer
// but the vector ones is hidden and no layer is clipped, so that a shape a reader drew again
// would show.
TEST(RasterizeCommand, RasterizedShapesOfPhotoshopFilesAreWrittenAsPixels) {
  for (const char* path : {"psd-tools/note.psd", "psd-tools/masks.psd", "psd-tools/blend-and-clipping.psd"}) {
    SCOPED_TRACE(path);
    const std::vector<std::uint8_t> file = test::corpus_bytes(path);
    for (const bool crop : {false, true}) {
      SCOPED_TRACE(crop ? "cropped" : "emptied");
      HostEditor host(file);
      ASSERT_TRUE(host.is_open()) << host.open_error();
      const json snapshot = json::parse(host.snapshot());
      std::vector<std::string> shapes;
      for (const json& layer : snapshot["layers"]) {
        const std::string id = layer["id"];
        const bool vector = layer["type"] == "vector";
        if (vector) shapes.push_back(id);
        const bool shown = vector || layer["type"] == "group";
        ASSERT_EQ(host.send(R"({"op":"set_visible","layerId":")" + id + R"(","visible":)" +
                            (shown ? "true" : "false") + "}"),
                  "");
        if (layer["clipping"] == true) {
          ASSERT_EQ(host.send(R"({"op":"set_clipping","layerId":")" + id + R"(","clipping":false})"), "");
        }
      }
      const test::HostImage shapes_drawn = crop ? test::HostImage{} : host.render();
      for (const std::string& id : shapes) {
        ASSERT_EQ(host.send(R"({"op":"rasterize_layer","layerId":")" + id + "\"}"), "");
      }
      if (crop) {
        ASSERT_EQ(host.send(R"({"op":"crop","x":0,"y":0,"width":150,"height":100})"), "");
      } else {
        EXPECT_EQ(test::render_difference(host.render(), shapes_drawn), test::RenderDifference{});
        // The first erased with a brush that covers the canvas, the others cleared.
        const std::string x = std::to_string(int(snapshot["width"]) / 2);
        const std::string height = std::to_string(int(snapshot["height"]));
        ASSERT_EQ(host.send(R"({"op":"stroke","erase":true,"size":1000,"points":[{"x":)" + x + R"(,"y":0},{"x":)" +
                            x + R"(,"y":)" + height + R"(}],"layerId":")" + shapes[0] + "\"}"),
                  "");
        for (std::size_t i = 1; i < shapes.size(); ++i) {
          ASSERT_EQ(host.send(R"({"op":"clear_pixels","layerId":")" + shapes[i] + "\"}"), "");
        }
      }
      HostEditor reopened(host.write_psd());
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      EXPECT_EQ(test::render_difference(reopened.render(), host.render()), test::RenderDifference{});
      const json reopened_snapshot = json::parse(reopened.snapshot());
      for (const json& layer : reopened_snapshot["layers"]) {
        EXPECT_NE(layer["type"], "vector") << layer["name"];
      }
      if (crop) {
        const char* turn = R"({"op":"rotate","degrees":30})";
        ASSERT_EQ(host.send(turn), "");
        ASSERT_EQ(reopened.send(turn), "");
        EXPECT_EQ(test::render_difference(reopened.render(), host.render()), test::RenderDifference{});
      }
    }
  }
}

}  // namespace
}  // namespace kestro
