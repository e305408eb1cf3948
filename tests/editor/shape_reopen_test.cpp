// Shapes, their effects and groups after canvas commands, saved and opened again: the
// reopened file draws what the document drew, and later commands keep them alike.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "model/document.h"
#include "model/layer.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "model/path_raster.h"
#include "model/shape_drawing.h"
#include "vector/shape_apart_images.h"
#include "vector/shape_raster.h"
#include "reopen_comparison.h"
#include "support/corpus_bytes.h"

namespace kestro::test {
namespace {

using json = nlohmann::json;

const std::vector<std::string> kTurnAndResize = {R"({"op":"rotate","degrees":30})",
                                                 R"({"op":"resize","width":150,"height":140})"};

// Every shape layer of the tree, in order.
void shape_layers(std::vector<Layer>& layers, std::vector<Layer*>& out) {
  for (Layer& layer : layers) {
    if (layer.vector_shape()) out.push_back(&layer);
    shape_layers(layer.children(), out);
  }
}

std::string raster_status(const Layer& layer) {
  const auto found = layer.metadata().find("kestro.vector.raster_status");
  return found == layer.metadata().end() ? "" : found->second;
}

// The cases of the report and what each showed before (levels off after the reopen; after
// the turn and resize sent to both).
TEST(ShapeReopen, CanvasCommandsReopenAsTheDocumentDrewThem) {
  const struct {
    const char* file;
    const char* command;
    bool psb;
  } cases[] = {
      // A stroke drawn apart from its shape's fill, which clipped layers do not cover: 69
      // (57 after a resize to 170 x 170).
      {"psd-tools/effects/stroke-composite.psd", R"({"op":"rotate","degrees":30})", true},
      // A gradient overlay aligned with a shape whose path lies on whole pixels, read back a
      // step of the file's fixed point off them: 10.
      {"psd-tools/fill_adjustments.psd", R"({"op":"crop","x":0,"y":12,"width":256,"height":244})", false},
      {"psd-tools/effects/stroke-effects.psd", R"({"op":"crop","x":14,"y":19,"width":87,"height":117})", false},  // 8
      // Gradient fills offset by a hair the file left out: 0, then 255 after the turn.
      {"psd-tools/blend-modes/rgb-blend-modes.psd", R"({"op":"rotate","degrees":-30})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.command + (c.psb ? " PSB" : " PSD"));
    HostEditor document(corpus_bytes(c.file));
    ASSERT_TRUE(document.is_open());
    ASSERT_EQ(document.send(c.command), "");
    const ReopenComparison comparison = compare_reopened(document, c.psb, kTurnAndResize);
    EXPECT_TRUE(comparison.within(0)) << comparison;
  }
}

// Stored pixels that are the engine's own drawing of the shape are that drawing to a render,
// which takes the stroke apart from the fill; Photoshop's pixels, which differ from it, stay as
// stored.
TEST(ShapeReopen, OnlyTheEnginesOwnDrawingIsTakenForStoredPixels) {
  const std::vector<std::uint8_t> file = corpus_bytes("psd-tools/effects/stroke-composite.psd");
  HostEditor as_read(file);
  ASSERT_TRUE(as_read.is_open());
  std::vector<Layer*> read_shapes;
  shape_layers(as_read.document().layers(), read_shapes);
  ASSERT_EQ(read_shapes.size(), 8u);
  const Rect read_canvas = Rect::from_size(as_read.document().width(), as_read.document().height());
  for (const Layer* layer : read_shapes) {
    EXPECT_EQ(raster_status(*layer), "psd_raster_preview") << layer->name();
    EXPECT_FALSE(vector_shape_apart_images(*layer, read_canvas, &as_read.document().metadata().patterns))
        << layer->name();
  }

  ASSERT_EQ(as_read.send(R"({"op":"rotate","degrees":30})"), "");
  HostEditor reopened(as_read.write_psd());
  ASSERT_TRUE(reopened.is_open());
  std::vector<Layer*> turned;
  std::vector<Layer*> reread;
  shape_layers(as_read.document().layers(), turned);
  shape_layers(reopened.document().layers(), reread);
  ASSERT_EQ(reread.size(), turned.size());
  const Rect canvas = Rect::from_size(as_read.document().width(), as_read.document().height());
  int stroked = 0;
  for (std::size_t i = 0; i < turned.size(); ++i) {
    SCOPED_TRACE(turned[i]->name());
    EXPECT_EQ(reread[i]->vector_shape()->path, turned[i]->vector_shape()->path);
    const auto want = vector_shape_apart_images(*turned[i], canvas, &as_read.document().metadata().patterns);
    if (!want) continue;
    ++stroked;
    const auto got = vector_shape_apart_images(*reread[i], canvas, &reopened.document().metadata().patterns);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bounds, want->bounds);
    EXPECT_TRUE(std::ranges::equal(got->stroke.const_bytes(), want->stroke.const_bytes()));
    EXPECT_TRUE(std::ranges::equal(got->fill.const_bytes(), want->fill.const_bytes()));
  }
  EXPECT_GT(stroked, 0);
}

// A free turn leaves a group's empty bounds empty, as its file keeps them: it used to give
// the group a pixel or two of bounds where the origin turned to, which the snapshot showed
// and the reopened file did not.
TEST(ShapeReopen, FreeTurnsLeaveAGroupsEmptyBoundsEmpty) {
  HostEditor document(64, 48);
  ASSERT_EQ(document.send(R"({"op":"fill","color":"#d02010"})"), "");
  ASSERT_EQ(document.send(R"({"op":"add_group","name":"G"})"), "");
  ASSERT_EQ(document.send(R"({"op":"move_to_group","layerId":"1","parentId":"2"})"), "");
  for (const char* turn : {R"({"op":"rotate","degrees":-30})", R"({"op":"rotate","degrees":30})"}) {
    ASSERT_EQ(document.send(turn), "");
    const Layer& group = document.document().layers().at(0);
    ASSERT_EQ(group.kind(), LayerKind::group);
    EXPECT_EQ(group.bounds(), Rect{});
  }
  const HostImage shown = document.render();
  const std::size_t middle = (std::size_t(shown.height / 2) * shown.width + shown.width / 2) * 4;
  EXPECT_EQ(std::vector<std::uint8_t>(shown.rgba.begin() + long(middle), shown.rgba.begin() + long(middle) + 4),
            (std::vector<std::uint8_t>{0xd0, 0x20, 0x10, 0xff}));
  const ReopenComparison comparison = compare_reopened(document, false, kTurnAndResize);
  EXPECT_TRUE(comparison.within(0)) << comparison;
}

// Path points are kept in the file as 8.24 fixed-point fractions of the canvas. A shape moved
// by (7, -5) on the canvas a turn by 30 degrees left (of whose sides 7 and 5 pixels are no
// whole number of steps) stands on the points the file holds: the reopened path is the
// document's, each point what the file keeps of it, and later commands draw both alike to the
// byte.
TEST(ShapeReopen, AMovedPathStandsOnTheFilesSteps) {
  HostEditor document(corpus_bytes("psd-tools/effects/stroke-composite.psd"));
  ASSERT_TRUE(document.is_open());
  ASSERT_EQ(document.send(R"({"op":"rotate","degrees":30})"), "");
  ASSERT_EQ(document.send(R"({"op":"move_layer","layerId":"3","x":7,"y":-5})"), "");
  const int width = document.document().width();
  const int height = document.document().height();
  const VectorPath moved = document.document().find_layer(3)->vector_shape()->path;

  HostEditor reopened(document.write_psd());
  ASSERT_TRUE(reopened.is_open());
  const VectorPath& read = reopened.document().find_layer(3)->vector_shape()->path;
  ASSERT_EQ(read.subpaths.size(), moved.subpaths.size());
  for (std::size_t s = 0; s < moved.subpaths.size(); ++s) {
    ASSERT_EQ(read.subpaths[s].anchors.size(), moved.subpaths[s].anchors.size());
    for (std::size_t k = 0; k < moved.subpaths[s].anchors.size(); ++k) {
      const PathAnchor& a = moved.subpaths[s].anchors[k];
      const PathAnchor& b = read.subpaths[s].anchors[k];
      EXPECT_EQ(a.x, path_coordinate_as_stored(a.x, width));
      EXPECT_EQ(a.y, path_coordinate_as_stored(a.y, height));
      EXPECT_EQ(b.x, a.x);
      EXPECT_EQ(b.y, a.y);
    }
  }
  const ReopenComparison comparison = compare_reopened(document, false, kTurnAndResize);
  EXPECT_TRUE(comparison.within(0)) << comparison;
}

// A file holds a path point no farther than 128 widths and heights of its canvas from the
// origin. Cropped to 1 x 1 at the origin, stroke-composite's shapes would stand at up to 273
// pixels, farther than that: the crop is refused, naming the first such layer from the bottom
// ("Clip", layer 2: "Plain" below it stays within 128 pixels), and changes nothing (it used to flatten the
// paths at the limit, "Plain", layer 3, its path 137 .. 237 across, at 128). Cropped to 3 x 3,
// they stand within reach, every point where the file has it: saved, opened and turned, the
// shapes stand alike.
TEST(ShapeReopen, ACropThatWouldTakeAPathBeyondTheFilesReachIsRefused) {
  HostEditor document(corpus_bytes("psd-tools/effects/stroke-composite.psd"));
  ASSERT_TRUE(document.is_open());
  std::vector<Layer*> layers;
  shape_layers(document.document().layers(), layers);
  ASSERT_EQ(layers.size(), 8u);
  std::vector<std::uint64_t> shapes;
  std::vector<VectorPath> before;
  for (const Layer* layer : layers) {
    shapes.push_back(layer->id());
    before.push_back(layer->vector_shape()->path);
  }
  const HostImage shown = document.render();
  const std::string snapshot = document.snapshot();
  EXPECT_EQ(document.send(R"({"op":"crop","x":0,"y":0,"width":1,"height":1})"),
            "画布变换后图层“Clip”的矢量路径将超出文件可保存的范围（新画布宽或高的 128 倍）。"
            "请将该图层移近画布，或裁剪更大的区域。");
  EXPECT_EQ(document.render(), shown);
  EXPECT_EQ(document.snapshot(), snapshot);
  ASSERT_EQ(document.send(R"({"op":"crop","x":0,"y":0,"width":3,"height":3})"), "");
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    VectorPath stored = before[i];
    store_path_coordinates(stored, 3, 3);
    EXPECT_TRUE(document.document().find_layer(shapes[i])->vector_shape()->path == stored) << "layer " << shapes[i];
  }
  HostEditor reopened(document.write_psd());
  ASSERT_TRUE(reopened.is_open());
  for (HostEditor* editor : {&document, &reopened}) {
    ASSERT_EQ(editor->send(R"({"op":"rotate","degrees":-90})"), "");
  }
  for (const std::uint64_t id : shapes) {
    const Rect a = document.document().find_layer(id)->bounds();
    const Rect b = reopened.document().find_layer(id)->bounds();
    EXPECT_EQ(std::tuple(a.x, a.y, a.width, a.height), std::tuple(b.x, b.y, b.width, b.height)) << "layer " << id;
  }
}

// A shape moved far out and back: the reopened file and the document move it back and turn it
// alike. Past the file's reach (128 widths) the move is refused: the file would keep the path
// at the limit (the document used to keep the far path, so that moved back the reopened shape
// drew 514 bytes otherwise, and turned, 20,405; then the limit, which lost the shape).
TEST(ShapeReopen, AShapeMovedFarAndBackReopensAlike) {
  HostEditor document(corpus_bytes("psd-tools/effects/stroke-composite.psd"));
  ASSERT_TRUE(document.is_open());
  EXPECT_EQ(document.send(R"({"op":"move_layer","layerId":"3","x":40000,"y":19})"),
            "移动距离过远：矢量路径将超出文件可保存的范围。");
  ASSERT_EQ(document.send(R"({"op":"move_layer","layerId":"3","x":32000,"y":19})"), "");
  const std::vector<std::string> back_and_turned = {R"({"op":"move_layer","layerId":"3","x":136,"y":19})",
                                                    R"({"op":"rotate","degrees":90})"};
  const ReopenComparison comparison = compare_reopened(document, false, back_and_turned);
  EXPECT_TRUE(comparison.within(0)) << comparison;
}

// A vector mask resized with its canvas stands on points that are no whole pixels; a move
// keeps them on the file's steps, a hair from where the mask's pixels moved. The mask is drawn
// again from them, as the reopened file draws it: clipping-mask2.psd's "Rounded Rectangle 1"
// (layer 4), clipped with "Color Fill 1" to "Polygon 1", used to reopen 3 bytes a level off.
TEST(ShapeReopen, AMovedVectorMaskIsDrawnAsTheFileHasIt) {
  HostEditor document(corpus_bytes("psd-tools/clipping-mask2.psd"));
  ASSERT_TRUE(document.is_open());
  ASSERT_EQ(document.send(R"({"op":"resize","width":405,"height":405})"), "");
  ASSERT_EQ(document.send(R"({"op":"move_layer","layerId":"4","x":25,"y":153})"), "");
  const ReopenComparison comparison = compare_reopened(document, false);
  EXPECT_TRUE(comparison.within(0)) << comparison;
}

// The drawing of a layer's shape over `window` in one go, from its path alone.
PathRaster drawn_over(const Layer& layer, Rect window, Rect canvas, const PatternStore* patterns) {
  const VectorShapeContent& shape = *layer.vector_shape();
  const VectorPaintBounds paint = vector_shape_paint_bounds(layer, shape, canvas);
  ShapeRasterResult drawn = rasterize_vector_shape(shape, window, patterns, &layer, &paint);
  return PathRaster{window, drawn.bounds, std::move(drawn.image), drawn.beyond};
}

// Shapes that span or cross the canvas, resized to 640 x 640 and saved: the reopened layer holds
// what the document's layer held within the area its drawing is held over, and nothing past it
// (a file holds no more pixels than the document). A move of (+3, +2) lands where the same move
// of the document before saving lands, and where a drawing of the moved path lies.
TEST(ShapeReopen, AReopenedShapeHoldsWhatTheDocumentHeldWithinItsArea) {
  const struct {
    const char* file;
    int id;
  } cases[] = {
      {"psd-tools/layers/pattern-fill.psd", 1},           // a pattern covering the canvas
      {"psd-tools/path-operations/subtract-all.psd", 1},  // spans the canvas
      {"psd-tools/clipping-mask2.psd", 2},                // "Polygon 1", past every edge
      {"psd-tools/clipping-mask4.psd", 4},                // "Rectangle 2", past the top
  };
  const Rect canvas = Rect::from_size(640, 640);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    HostEditor document(corpus_bytes(c.file));
    ASSERT_TRUE(document.is_open());
    ASSERT_EQ(document.send(R"({"op":"resize","width":640,"height":640})"), "");
    HostEditor reopened(document.write_psd());
    ASSERT_TRUE(reopened.is_open());
    const PatternStore* patterns = &reopened.document().metadata().patterns;
    const Layer& before = *document.document().find_layer(c.id);
    const Layer& read = *reopened.document().find_layer(c.id);
    ASSERT_EQ(raster_status(read), "kestro_raster");
    const Rect area = read.vector_shape()->raster_area;
    ASSERT_EQ(area, before.vector_shape()->raster_area);
    const Rect held = intersect_rect(before.bounds(), area);
    EXPECT_EQ(read.bounds(), held);
    EXPECT_TRUE(std::ranges::equal(read.pixels().const_bytes(),
                                   path_raster_pixels_over(shape_image_raster(before), held).const_bytes()));

    const json place = json::parse(reopened.snapshot())["layers"];
    std::string move;
    for (const json& layer : place) {
      if (layer["id"] == std::to_string(c.id)) {
        move = R"({"op":"move_layer","layerId":")" + std::to_string(c.id) + R"(","x":)" +
               std::to_string(layer["x"].get<int>() + 3) + R"(,"y":)" + std::to_string(layer["y"].get<int>() + 2) + "}";
      }
    }
    ASSERT_FALSE(move.empty());
    ASSERT_EQ(reopened.send(move), "");
    ASSERT_EQ(document.send(move), "");
    const Layer& moved = *reopened.document().find_layer(c.id);
    EXPECT_TRUE(reopened.render() == document.render());
    EXPECT_EQ(json::parse(reopened.snapshot())["layers"], json::parse(document.snapshot())["layers"]);
    const Rect moved_area = moved.vector_shape()->raster_area;
    const PathRaster drawn = drawn_over(moved, moved_area, canvas, patterns);
    EXPECT_TRUE(std::ranges::equal(path_raster_pixels_over(shape_image_raster(moved), moved_area).const_bytes(),
                                   path_raster_pixels_over(drawn, moved_area).const_bytes()));
  }
}

}  // namespace
}  // namespace kestro::test
