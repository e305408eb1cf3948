// Tests of vector data, vector masks, smart-object placements and paths following the
// geometry edits.
#include "tools/layer_data_transforms.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "model/effects_reference_point.h"
#include "model/layer_vector_mask.h"
#include "model/smart_object_layer.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "support/geometry_fixtures.h"
#include "tools/document_rotation.h"
#include "tools/image_resize.h"
#include "vector/path_builders.h"

namespace kestro {
namespace {

// A rounded-rectangle shape layer with a stroke of width 4 and its live-shape record.
Layer shape_layer(std::uint64_t id) {
  VectorShapeContent content;
  content.path = test::path_of({test::rectangle(10, 10, 20, 20)});
  content.stroke.enabled = true;
  content.stroke.width = 4;
  LiveShapeParams record;
  record.kind = 2;
  record.bounds = {10, 10, 20, 20};
  record.corner_radii = {2, 2, 2, 2};
  content.origination.push_back(record);
  Layer layer(id, "shape", PixelBuffer(0, 0, PixelFormat::rgba8()));
  layer.set_vector_shape(content);
  return layer;
}

LayerVectorMask vector_mask(double x0, double y0, double x1, double y1) {
  LayerVectorMask mask;
  mask.path = test::path_of({test::rectangle(x0, y0, x1, y1)});
  return mask;
}

TEST(VectorDataTransforms, ResizeScalesLiveShapesAndStrokes) {
  Document document(100, 100, PixelFormat::rgba8());
  document.add_layer(shape_layer(1));
  resize_image_and_layers(document, 200, 50);

  const Layer& layer = *document.find_layer(1);
  const VectorShapeContent& shape = *layer.vector_shape();
  EXPECT_EQ(shape.path.subpaths[0].anchors[0].x, 20.0);
  EXPECT_EQ(shape.path.subpaths[0].anchors[0].y, 5.0);
  ASSERT_EQ(shape.origination.size(), 1u);
  EXPECT_EQ(shape.origination[0].bounds, (std::array<double, 4>{20, 5, 40, 10}));
  EXPECT_DOUBLE_EQ(shape.origination[0].corner_radii[0], 2.5);
  EXPECT_DOUBLE_EQ(shape.stroke.width, 5.0);
  EXPECT_EQ(layer.metadata().at("kestro.vector.raster_status"), "kestro_raster");
  EXPECT_TRUE(layer_vector_block_dirty(layer));
  EXPECT_FALSE(layer.pixels().empty());  // drawn again from the scaled path
}

TEST(VectorDataTransforms, TurnsDropLiveShapesAndKeepTheStroke) {
  Document document(100, 100, PixelFormat::rgba8());
  document.add_layer(shape_layer(1));
  rotate_document_clockwise(document);
  const VectorShapeContent& shape = *document.find_layer(1)->vector_shape();
  EXPECT_TRUE(shape.origination.empty());
  EXPECT_DOUBLE_EQ(shape.stroke.width, 4.0);
  EXPECT_EQ(shape.path.subpaths[0].anchors[0].x, 90.0);  // x' = H - y
}

// A 20 x 10 rectangle at (10, 10) painted with the fill, its effects reference point at
// (10, 10), in a 100 x 100 document.
Document painted_document(const VectorFill& fill) {
  Document document(100, 100, PixelFormat::rgba8());
  VectorShapeContent content;
  content.path = test::path_of({test::rectangle(10, 10, 30, 20)});
  content.fill = fill;
  Layer layer(1, "painted", PixelBuffer(0, 0, PixelFormat::rgba8()));
  layer.set_vector_shape(content);
  set_layer_effects_reference_point(layer, 10, 10);
  document.add_layer(layer);
  return document;
}

TEST(VectorDataTransforms, GradientsFollowTheMapAsDrawn) {
  VectorFill fill;
  fill.kind = VectorFillKind::gradient;
  fill.gradient.angle = 30;
  fill.gradient.offset_x = 10;
  fill.gradient.offset_y = -20;
  struct Case {
    const char* name;
    std::array<double, 6> map;
    std::int32_t style;
    float angle, scale, offset_x, offset_y;
    bool reverse;
  };
  const double h = std::sqrt(0.5);
  const Case cases[] = {
      // The centre (22, 13) of the ramp goes to (87, 22), 2 and 1 pixels past the centre of
      // the turned 10 x 20 box at (80, 10).
      {"quarter turn clockwise", {0, 1, -1, 0, 100, 0}, 0, -60, 1, 20, 10, false},
      {"mirrored left to right", {-1, 0, 0, 1, 40, 0}, 0, 150, 1, -10, -20, false},
      {"mirrored, an angle gradient", {-1, 0, 0, 1, 40, 0}, 2, 150, 1, -10, -20, true},
      {"mirrored top to bottom", {1, 0, 0, -1, 0, 40}, 0, -30, 1, 10, 20, false},
      // Stretched twice across, the ramp leans to atan(0.5 / (cos 30 / 2)) = 49.1066 degrees
      // and runs 20 / |(cos 30 / 2, sin 30)| = 30.237 pixels, 16 / 7 of the 13.229 pixels
      // from side to side of the 40 x 10 box at that angle.
      {"stretched across", {2, 0, 0, 1, 0, 0}, 0, 49.10660535f, 16.0f / 7.0f, 10, -20, false},
      {"moved", {1, 0, 0, 1, -5, -7}, 0, 30, 1, 10, -20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorFill styled = fill;
    styled.gradient.style = c.style;
    Document document = painted_document(styled);
    transform_layer_vector_data(document, *document.find_layer(1), c.map, {0, 0, 100, 100}, 1.0);
    const LayerStyleGradient& g = document.find_layer(1)->vector_shape()->fill.gradient;
    EXPECT_NEAR(g.angle, c.angle, 1e-4);
    EXPECT_NEAR(g.scale, c.scale, 1e-5);
    EXPECT_NEAR(g.offset_x, c.offset_x, 1e-4);
    EXPECT_NEAR(g.offset_y, c.offset_y, 1e-4);
    EXPECT_EQ(g.reverse, c.reverse);
  }
  // Turned by 45 degrees the 20 x 10 box, spanned side to side at angle 0 over 20 pixels,
  // becomes a box of 21.21 pixels a side that the ramp at -45 degrees spans over 30: the
  // ramp keeps its 20 pixels at scale 2/3, centred as before.
  VectorFill level = fill;
  level.gradient.angle = 0;
  level.gradient.offset_x = 0;
  level.gradient.offset_y = 0;
  Document turned = painted_document(level);
  transform_layer_vector_data(turned, *turned.find_layer(1), {h, h, -h, h, 0, 0}, {0, 0, 100, 100}, 1.0);
  const LayerStyleGradient& g = turned.find_layer(1)->vector_shape()->fill.gradient;
  EXPECT_NEAR(g.angle, -45, 1e-4);
  EXPECT_NEAR(g.scale, 2.0 / 3.0, 1e-5);
  EXPECT_NEAR(g.offset_x, 0, 1e-4);
  EXPECT_NEAR(g.offset_y, 0, 1e-4);
}

TEST(VectorDataTransforms, PatternsFollowTheMapAsDrawn) {
  VectorFill fill;
  fill.kind = VectorFillKind::pattern;
  fill.pattern_scale = 0.5;
  fill.pattern_phase_x = 3;
  fill.pattern_phase_y = 4;
  struct Case {
    const char* name;
    std::array<double, 6> map;
    double angle_before;
    bool aligned;
    double scale, angle, phase_x, phase_y;
  };
  const Case cases[] = {
      // The tile's corner (13, 14), the reference point (10, 10) plus the phase, turns to
      // (86, 13). Read bilinearly at pixel corners, a tile at -90 degrees and half size is
      // drawn as if its corner lay 0.75 and 0.25 pixels further on, so the phase makes up
      // for it.
      {"quarter turn clockwise", {0, 1, -1, 0, 100, 0}, 0, true, 0.5, -90, 75.25, 2.75},
      {"doubled", {2, 0, 0, 2, 0, 0}, 0, true, 1, 0, 16, 18},
      // A tile cannot stretch: it keeps the area factor's root, sqrt 2.
      {"stretched across", {2, 0, 0, 1, 0, 0}, 0, true, 0.5 * std::sqrt(2.0), 0, 16, 4},
      // A tile cannot be mirrored: at 30 degrees it takes the mirrored slant, -30.
      {"mirrored left to right", {-1, 0, 0, 1, 40, 0}, 30, true, 0.5, -30, 16.43301270, 4.25},
      {"moved, not aligned", {1, 0, 0, 1, -5, -7}, 0, false, 0.5, 0, -2, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorFill placed = fill;
    placed.pattern_angle = c.angle_before;
    placed.pattern_align = c.aligned;
    Document document = painted_document(placed);
    transform_layer_vector_data(document, *document.find_layer(1), c.map, {0, 0, 100, 100}, 1.0);
    const VectorFill& f = document.find_layer(1)->vector_shape()->fill;
    EXPECT_NEAR(f.pattern_scale, c.scale, 1e-12);
    EXPECT_NEAR(f.pattern_angle, c.angle, 1e-9);
    EXPECT_NEAR(f.pattern_phase_x, c.phase_x, 1e-6);
    EXPECT_NEAR(f.pattern_phase_y, c.phase_y, 1e-6);
  }
}

TEST(VectorDataTransforms, VectorMasksOfLayersAndGroupsFollowAndAreRasterisedAgain) {
  Document document(40, 40, PixelFormat::rgba8());
  Layer layer = test::patterned_layer(1, {0, 0, 40, 40});
  layer.set_vector_mask(vector_mask(0, 0, 10, 10));
  document.add_layer(layer);
  Layer group(2, "group", LayerKind::group);
  group.add_child(test::patterned_layer(3, {0, 0, 40, 40}));
  group.set_vector_mask(vector_mask(20, 0, 40, 10));
  document.add_layer(group);

  transform_document_vector_data(document, {1, 0, 0, 1, 5, 7}, {0, 0, 40, 40}, 1.0);

  for (const std::uint64_t id : {1, 2}) {
    const Layer& masked = *document.find_layer(id);
    const LayerVectorMask& mask = *masked.vector_mask();
    EXPECT_EQ(mask.path.subpaths[0].anchors[0].y, 7.0) << id;
    // Drawn again where the path now stands: its reach and a pixel around it.
    EXPECT_EQ(mask.raster.bounds.y, 6) << id;
    EXPECT_TRUE(layer_vector_block_dirty(masked)) << id;
  }
  EXPECT_EQ(document.find_layer(2)->vector_mask()->raster.bounds.x, 24);
  // Layers without vector data get no marker.
  EXPECT_FALSE(layer_vector_block_dirty(*document.find_layer(3)));
}

TEST(VectorDataTransforms, SmartObjectsWhosePlacementDoesNotParseAreLeftAlone) {
  Document document(40, 40, PixelFormat::rgba8());
  Layer placed = test::patterned_layer(1, {0, 0, 10, 10});
  placed.metadata()["kestro.smart_object"] = "source";
  placed.metadata()["kestro.smart_object.transform"] = "1 2 3";
  document.add_layer(placed);
  const LayerMetadata before = placed.metadata();
  resize_image_and_layers(document, 20, 20);
  EXPECT_EQ(document.find_layer(1)->metadata(), before);
}

}  // namespace
}  // namespace kestro
