// Tests of moving a layer's mask, raw vector-mask blocks and text transform with it.
#include "model/moved_layer_metadata.h"

#include <gtest/gtest.h>

#include <utility>

#include "model/layer_builders.h"
#include "model/layer_flags.h"
#include "model/layer_vector_mask.h"
#include "model/smart_object_layer.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

void put_be32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  bytes[at] = std::uint8_t(v >> 24);
  bytes[at + 1] = std::uint8_t(v >> 16);
  bytes[at + 2] = std::uint8_t(v >> 8);
  bytes[at + 3] = std::uint8_t(v);
}

std::int32_t get_be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                   std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3]);
}

// Header, one knot record (selector 2) with every coordinate `value`, one record of
// another kind (selector 6) and a partial trailing record.
std::vector<std::uint8_t> vector_mask_payload(std::int32_t value) {
  std::vector<std::uint8_t> payload(8 + 26 + 26 + 10, 0);
  payload[9] = 2;
  for (std::size_t c = 0; c < 6; ++c) put_be32(payload, 10 + c * 4, value);
  payload[35] = 6;
  for (std::size_t c = 0; c < 6; ++c) put_be32(payload, 36 + c * 4, value);
  return payload;
}

Layer masked_layer() {
  Layer layer = test::pixel_layer(1);
  LayerMask mask;
  mask.bounds = {10, 10, 2, 2};
  mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
  layer.set_mask(mask);
  return layer;
}

TEST(MovedLayerMetadata, LinkedMaskAndRawVectorMaskBlocksMove) {
  Layer layer = masked_layer();
  layer.unknown_psd_blocks() = {{"vmsk", vector_mask_payload(1000), false, 0},
                                {"vsms", vector_mask_payload(0x7FFFFFF0), false, 1},
                                {"vmsk", std::vector<std::uint8_t>(33, 0), false, 2}};
  const std::uint64_t content = layer.content_revision();
  translate_moved_layer_metadata(layer, 0, 5, 200, 1000);
  EXPECT_EQ(std::as_const(layer).mask()->bounds, (Rect{10, 15, 2, 2}));
  EXPECT_EQ(layer.content_revision(), content);

  const std::vector<UnknownPsdBlock>& blocks = std::as_const(layer).unknown_psd_blocks();
  for (std::size_t point = 0; point < 3; ++point) {
    SCOPED_TRACE(point);
    EXPECT_EQ(get_be32(blocks[0].payload, 10 + point * 8), 1000 + 83886);  // vertical
    EXPECT_EQ(get_be32(blocks[0].payload, 14 + point * 8), 1000);          // horizontal
    EXPECT_EQ(get_be32(blocks[1].payload, 10 + point * 8), 0x7FFFFFFF);    // saturated
  }
  EXPECT_EQ(get_be32(blocks[0].payload, 36), 1000);  // not a knot record
  EXPECT_EQ(blocks[2].payload, std::vector<std::uint8_t>(33, 0));
}

TEST(MovedLayerMetadata, UnlinkedOrModelledMasksStay) {
  Layer unlinked = masked_layer();
  set_layer_mask_linked(unlinked, false);
  unlinked.unknown_psd_blocks() = {{"vmsk", vector_mask_payload(1000), false, 0}};
  translate_moved_layer_metadata(unlinked, 3, 3, 100, 100);
  EXPECT_EQ(unlinked.mask()->bounds, (Rect{10, 10, 2, 2}));
  EXPECT_EQ(get_be32(std::as_const(unlinked).unknown_psd_blocks()[0].payload, 10), 1000);

  // With a vector mask in the model the raw block is regenerated from it, not shifted.
  Layer modelled = masked_layer();
  modelled.unknown_psd_blocks() = {{"vmsk", vector_mask_payload(1000), false, 0}};
  LayerVectorMask vector_mask;
  vector_mask.not_linked = true;
  modelled.set_vector_mask(vector_mask);
  translate_moved_layer_metadata(modelled, 3, 3, 100, 100);
  EXPECT_EQ(modelled.mask()->bounds, (Rect{13, 13, 2, 2}));
  EXPECT_EQ(get_be32(std::as_const(modelled).unknown_psd_blocks()[0].payload, 10), 1000);
}

VectorPath one_knot(double x, double y) {
  VectorPath path;
  path.subpaths = {PathSubpath{{{x, y, x, y, x, y, false}}, true, 1, 0}};
  return path;
}

TEST(MovedLayerMetadata, VectorShapeAndLinkedVectorMaskMove) {
  Layer layer = test::pixel_layer(1);
  VectorShapeContent shape;
  shape.path = one_knot(1, 2);
  VectorShapePart part;
  part.reference_x = 4;
  shape.parts.push_back(part);
  layer.set_vector_shape(shape);
  LayerVectorMask mask;
  mask.path = one_knot(10, 10);
  mask.raster.bounds = {10, 10, 3, 3};
  layer.set_vector_mask(mask);
  const std::shared_ptr<const VectorShapeContent> old_shape = layer.vector_shape();
  const std::uint64_t content = layer.content_revision();

  translate_moved_layer_metadata(layer, 3, -2, 100, 100);
  EXPECT_EQ(layer.vector_shape()->path, one_knot(4, 0));
  EXPECT_EQ(layer.vector_shape()->parts[0].reference_x, 7);
  EXPECT_EQ(old_shape->path, one_knot(1, 2));  // earlier copies keep the old shape
  EXPECT_EQ(layer.vector_mask()->path, one_knot(13, 8));
  EXPECT_EQ(layer.vector_mask()->raster.bounds, (Rect{13, 8, 3, 3}));
  EXPECT_TRUE(layer_vector_block_dirty(layer));
  EXPECT_EQ(layer.content_revision(), content);

  // An unlinked vector mask stays; the shape moves whatever the link.
  mask.not_linked = true;
  layer.set_vector_mask(mask);
  translate_moved_layer_metadata(layer, 1, 1, 100, 100);
  EXPECT_EQ(layer.vector_mask()->path, one_knot(10, 10));
  EXPECT_EQ(layer.vector_shape()->path, one_knot(5, 1));
}

// A file holds a point as an 8.24 fraction of the side: up to (2^31 - 1) / 2^24 sides out,
// 12799.99... pixels on a width of 100, 127999.9... on a height of 1000. A knot at x 12700 may
// go 99 pixels right, not 100; one at -12700 may go 100 left (to -128 widths), not 101. A
// curve handle goes no further than a knot, whatever the knot it belongs to (a handle at y
// 127950 on a height of 1000 may not go 50 down, where its knot at 5 could). An axis the move
// leaves alone, and an unlinked vector mask, are not looked at; a raw "vmsk"
// block's knot (of a layer without a modelled mask) may not saturate.
TEST(MovedLayerMetadata, MovesThatAFileCanHoldTheVectorDataOf) {
  const auto shape_at = [](double x, double y) {
    Layer layer = test::pixel_layer(1);
    VectorShapeContent shape;
    shape.path = one_knot(x, y);
    layer.set_vector_shape(shape);
    return layer;
  };
  const auto mask_at = [](double x, double y, bool linked) {
    Layer layer = test::pixel_layer(1);
    LayerVectorMask mask;
    mask.path = one_knot(x, y);
    mask.not_linked = !linked;
    layer.set_vector_mask(mask);
    return layer;
  };
  // A knot at (5, 5) whose leaving handle stands at x and whose entering one at y: a file holds
  // handles as it holds knots.
  const auto handles_at = [](double x, double y) {
    Layer layer = test::pixel_layer(1);
    VectorShapeContent shape;
    shape.path.subpaths = {PathSubpath{{{5, 5, 5, y, x, 5, false}}, true, 1, 0}};
    layer.set_vector_shape(shape);
    return layer;
  };
  Layer raw = masked_layer();
  raw.unknown_psd_blocks() = {{"vmsk", vector_mask_payload(0x7FFF0000), false, 0}};
  const struct {
    const char* name;
    Layer layer;
    int dx;
    int dy;
    bool within;
  } cases[] = {
      {"shape, 99 right", shape_at(12700, 5), 99, 0, true},
      {"shape, 100 right", shape_at(12700, 5), 100, 0, false},
      {"shape, 100 left", shape_at(-12700, 5), -100, 0, true},
      {"shape, 101 left", shape_at(-12700, 5), -101, 0, false},
      {"shape far out, moved only down", shape_at(1e9, 5), 0, 7, true},
      {"leaving handle, 99 right", handles_at(12700, 5), 99, 0, true},
      {"leaving handle, 100 right", handles_at(12700, 5), 100, 0, false},
      {"entering handle, 50 down", handles_at(5, 127950), 0, 50, false},
      {"entering handle, 51 up", handles_at(5, -127950), 0, -51, false},
      {"entering handle, 50 up", handles_at(5, -127950), 0, -50, true},
      {"linked mask, 100 down", mask_at(5, 127950, true), 0, 100, false},
      {"linked mask, 49 down", mask_at(5, 127950, true), 0, 49, true},
      {"unlinked mask, 100 down", mask_at(5, 127950, false), 0, 100, true},
      // 0x7FFF0000 + llround(2 * 2^24 / 1000) = 0x7FFF0000 + 33554 stays below 2^31.
      {"raw block, 2 down", raw, 0, 2, true},
      {"raw block, 5 down", raw, 0, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(moved_vector_data_within_file_reach(c.layer, c.dx, c.dy, 100, 1000), c.within);
  }
}

TEST(MovedLayerMetadata, SmartObjectCornersMove) {
  Layer layer = test::pixel_layer(1);
  layer.metadata()["kestro.smart_object"] = "src";
  layer.metadata()["kestro.smart_object.transform"] = "0 0 10 0 10 5 0 5";
  layer.metadata()["kestro.smart_object.non_affine_transform"] = "broken";
  translate_moved_layer_metadata(layer, 2, 3, 100, 100);
  const LayerMetadata& keys = std::as_const(layer).metadata();
  EXPECT_EQ(keys.at("kestro.smart_object.transform"), "2 3 12 3 12 8 2 8");
  EXPECT_EQ(keys.at("kestro.smart_object.non_affine_transform"), "broken");
  EXPECT_TRUE(layer_smart_object_block_dirty(layer));

  Layer plain = test::pixel_layer(2);  // the keys alone do not make a smart object
  plain.metadata()["kestro.smart_object.transform"] = "0 0 10 0 10 5 0 5";
  translate_moved_layer_metadata(plain, 2, 3, 100, 100);
  EXPECT_EQ(std::as_const(plain).metadata().at("kestro.smart_object.transform"), "0 0 10 0 10 5 0 5");
}

TEST(MovedLayerMetadata, TextTransformFollowsTheLayer) {
  const struct {
    const char* name;
    bool text;
    const char* before;
    const char* after;
  } cases[] = {
      {"text layer", true, "2 0 0 2 10 20", "2 0 0 2 13 18"},
      {"not a text layer", false, "2 0 0 2 10 20", "2 0 0 2 10 20"},
      {"unparsable", true, "2 0 0 2 10", "2 0 0 2 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer = test::pixel_layer(1);
    if (c.text) layer.metadata()["kestro.text"] = "hello";
    layer.metadata()["kestro.text.transform"] = c.before;
    translate_moved_layer_metadata(layer, 3, -2, 100, 100);
    EXPECT_EQ(std::as_const(layer).metadata().at("kestro.text.transform"), c.after);
  }

  Layer still = test::pixel_layer(1);
  still.metadata()["kestro.text"] = "";
  still.metadata()["kestro.text.transform"] = "1 0 0 1 0 0";
  const std::uint64_t render = still.render_revision();
  translate_moved_layer_metadata(still, 0, 0, 100, 100);
  EXPECT_EQ(still.render_revision(), render);
}

}  // namespace
}  // namespace kestro
