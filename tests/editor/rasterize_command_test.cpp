// Tests of "rasterize_layer".
#include "editor/rasterize_command.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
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

// The document opened again from the file written renders as the one written and holds no
// shape (a reader that found a shape's blocks would draw it again).
void expect_written_as_pixels(HostEditor& reopened, HostEditor& host) {
  EXPECT_EQ(test::render_difference(reopened.render(), host.render()), test::RenderDifference{});
  const json snapshot = json::parse(reopened.snapshot());
  for (const json& layer : snapshot["layers"]) {
    EXPECT_NE(layer["type"], "vector") << layer["name"];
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
      expect_written_as_pixels(reopened, host);
      if (crop) {
        const char* turn = R"({"op":"rotate","degrees":30})";
        ASSERT_EQ(host.send(turn), "");
        ASSERT_EQ(reopened.send(turn), "");
        EXPECT_EQ(test::render_difference(reopened.render(), host.render()), test::RenderDifference{});
      }
    }
  }
}

// A bare rasterize of clipping-mask2.psd's shapes, "Polygon 1" among them with a gradient
// overlay aligned with the layer and five others clipped to layers below, renders as the
// shapes did, and the file written opens as that document, shapes no more, which answers a
// later edit alike. Levels may move by one where the aligned gradient spans the
// shape's exact outline box before and the layer's half-covered pixels after.
TEST(RasterizeCommand, ABareRasterizeRendersAsTheShapesDidAndIsWrittenSo) {
  HostEditor host(test::corpus_bytes("psd-tools/clipping-mask2.psd"));
  ASSERT_TRUE(host.is_open()) << host.open_error();
  const json snapshot = json::parse(host.snapshot());
  std::vector<std::string> shapes;
  for (const json& layer : snapshot["layers"]) {
    if (layer["type"] == "vector") shapes.push_back(layer["id"]);
  }
  ASSERT_EQ(shapes.size(), 6u);
  const test::HostImage drawn = host.render();
  for (const std::string& id : shapes) {
    ASSERT_EQ(host.send(R"({"op":"rasterize_layer","layerId":")" + id + "\"}"), "");
  }
  EXPECT_LE(test::render_difference(host.render(), drawn).worst, 1);
  HostEditor reopened(host.write_psd());
  ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
  expect_written_as_pixels(reopened, host);
  const std::string clear = R"({"op":"clear_pixels","layerId":")" + shapes[0] + "\"}";
  ASSERT_EQ(host.send(clear), "");
  ASSERT_EQ(reopened.send(clear), "");
  EXPECT_EQ(test::render_difference(reopened.render(), host.render()), test::RenderDifference{});
}

// A shape the engine drew, moved past the area its drawing is held over (the canvas grown by a
// margin), keeps all of its drawing: rasterized, it holds the pixels, at the place, that the same
// shape rasterized where it stood and then moved there as pixels holds, and its thumbnail before
// and after shows them; before, as a render shows a shape, a gradient overlay aligned with the
// layer spans the shape's exact outline box instead of the pixels' half-covered bounds, which
// moves levels by one. clipping-mask2.psd is resized first, so that the engine draws its shapes.
TEST(RasterizeCommand, AShapeMovedPastItsAreaKeepsAllOfItsDrawing) {
  struct Case {
    const char* name;
    const char* resize;
    const char* id;
    int x, y;
  };
  const Case cases[] = {
      {"below a flat canvas", R"({"op":"resize","width":258,"height":12})", "7", 308, 321},
      {"far left", R"({"op":"resize","width":400,"height":400})", "7", -1500, 40},
      {"below, a shape with a gradient", R"({"op":"resize","width":400,"height":400})", "2", 30, 900},
  };
  const std::vector<std::uint8_t> file = test::corpus_bytes("psd-tools/clipping-mask2.psd");
  const auto thumbnail = [](HostEditor& host, const std::string& id) {
    int width = 0, height = 0;
    std::size_t size = 0;
    std::uint8_t* pixels = dazo_editor_render_layer(host.handle(), id.c_str(), 1024, &width, &height, &size);
    std::vector<std::uint8_t> out(pixels, pixels + size);
    dazo_editor_free(pixels);
    out.push_back(std::uint8_t(width));
    out.push_back(std::uint8_t(height));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string move = R"({"op":"move_layer","layerId":")" + std::string(c.id) + R"(","x":)" +
                             std::to_string(c.x) + R"(,"y":)" + std::to_string(c.y) + "}";
    const std::string rasterize = R"({"op":"rasterize_layer","layerId":")" + std::string(c.id) + "\"}";
    HostEditor moved(file);
    HostEditor reference(file);
    ASSERT_TRUE(moved.is_open()) << moved.open_error();
    for (HostEditor* host : {&moved, &reference}) ASSERT_EQ(host->send(c.resize), "");
    ASSERT_EQ(moved.send(move), "");
    ASSERT_EQ(reference.send(rasterize), "");
    ASSERT_EQ(reference.send(move), "");
    const Layer& expected = *reference.document().find_layer(std::stoull(c.id));
    ASSERT_FALSE(expected.pixels().empty());
    const std::vector<std::uint8_t> shape_thumbnail = thumbnail(moved, c.id);
    const std::vector<std::uint8_t> pixels_thumbnail = thumbnail(reference, c.id);
    ASSERT_EQ(shape_thumbnail.size(), pixels_thumbnail.size());
    for (std::size_t i = 0; i < shape_thumbnail.size(); ++i) {
      ASSERT_LE(std::abs(int(shape_thumbnail[i]) - int(pixels_thumbnail[i])), 1) << "byte " << i;
    }

    ASSERT_EQ(moved.send(rasterize), "");
    const Layer& got = *moved.document().find_layer(std::stoull(c.id));
    EXPECT_EQ(got.bounds(), expected.bounds());
    EXPECT_EQ(test::stored_bytes(got.pixels()), test::stored_bytes(expected.pixels()));
    EXPECT_EQ(thumbnail(moved, c.id), thumbnail(reference, c.id));
  }
}

}  // namespace
}  // namespace kestro
