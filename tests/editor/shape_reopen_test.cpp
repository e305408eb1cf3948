// Shapes, their effects and groups after canvas commands, saved and opened again: the
// reopened file draws what the document drew, and later commands keep them alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/document.h"
#include "model/layer.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "reopen_comparison.h"
#include "support/corpus_bytes.h"

namespace kestro::test {
namespace {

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

// Stored pixels that are the engine's own drawing of the shape take that drawing, with the
// stroke apart from the fill; Photoshop's pixels, which differ from it, stay as stored.
TEST(ShapeReopen, OnlyTheEnginesOwnDrawingIsTakenForStoredPixels) {
  const std::vector<std::uint8_t> file = corpus_bytes("psd-tools/effects/stroke-composite.psd");
  HostEditor as_read(file);
  ASSERT_TRUE(as_read.is_open());
  std::vector<Layer*> read_shapes;
  shape_layers(as_read.document().layers(), read_shapes);
  ASSERT_EQ(read_shapes.size(), 8u);
  for (const Layer* layer : read_shapes) EXPECT_EQ(raster_status(*layer), "psd_raster_preview") << layer->name();

  ASSERT_EQ(as_read.send(R"({"op":"rotate","degrees":30})"), "");
  HostEditor reopened(as_read.write_psd());
  ASSERT_TRUE(reopened.is_open());
  std::vector<Layer*> turned;
  std::vector<Layer*> reread;
  shape_layers(as_read.document().layers(), turned);
  shape_layers(reopened.document().layers(), reread);
  ASSERT_EQ(reread.size(), turned.size());
  int stroked = 0;
  for (std::size_t i = 0; i < turned.size(); ++i) {
    SCOPED_TRACE(turned[i]->name());
    const VectorShapeContent& want = *turned[i]->vector_shape();
    const VectorShapeContent& got = *reread[i]->vector_shape();
    EXPECT_EQ(got.path, want.path);
    if (want.stroke_raster.empty()) continue;
    ++stroked;
    EXPECT_EQ(raster_status(*reread[i]), "kestro_raster");
    EXPECT_EQ(got.stroke_raster.const_bytes().size(), want.stroke_raster.const_bytes().size());
    EXPECT_TRUE(std::ranges::equal(got.stroke_raster.const_bytes(), want.stroke_raster.const_bytes()));
    EXPECT_TRUE(std::ranges::equal(got.fill_raster.const_bytes(), want.fill_raster.const_bytes()));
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

}  // namespace
}  // namespace kestro::test
