// Tests of vector data, vector masks, smart-object placements and paths following the
// geometry edits.
#include "tools/layer_data_transforms.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(mask.raster_bounds.y, 7) << id;
    EXPECT_TRUE(layer_vector_block_dirty(masked)) << id;
  }
  EXPECT_EQ(document.find_layer(2)->vector_mask()->raster_bounds.x, 25);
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
