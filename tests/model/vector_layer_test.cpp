// Tests of the vector layer markers and of stripping vector data from a layer.
#include "model/vector_layer.h"

#include <gtest/gtest.h>

#include <utility>

#include "model/layer_builders.h"
#include "model/layer_flags.h"
#include "model/layer_vector_mask.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

// Checks the metadata markers that tell whether a layer is a vector shape, is locked or has
// procedural pixels, and the stripping of vector data. A vector shape takes both a marker key and
// stored content, which are set and cleared separately, so the first test walks one layer through
// the combinations. The second test fills a layer with vector and unrelated parts and checks that
// only the unrelated ones remain.
TEST(VectorLayer, Markers) {
  Layer layer = test::pixel_layer(1);
  EXPECT_FALSE(layer_has_vector_shape_marker(layer));
  EXPECT_EQ(vector_lock_reason(layer), "");
  EXPECT_FALSE(layer_pixels_are_procedural(layer));

  layer.metadata()["kestro.vector.shape"] = "";
  layer.set_vector_shape(VectorShapeContent{});
  EXPECT_FALSE(layer_has_vector_shape_marker(layer));
  EXPECT_FALSE(layer_is_vector_shape(layer));
  layer.metadata()["kestro.vector.shape"] = "1";
  EXPECT_TRUE(layer_is_vector_shape(layer));
  EXPECT_TRUE(layer_pixels_are_procedural(layer));
  // This drops the content but leaves the metadata key, so the two can disagree.
  layer.clear_vector_shape();
  EXPECT_TRUE(layer_has_vector_shape_marker(layer));
  EXPECT_FALSE(layer_is_vector_shape(layer));  // a marker without content

  layer.metadata()["kestro.vector.lock"] = "unparsed";
  EXPECT_EQ(vector_lock_reason(layer), "unparsed");

  for (const char* key : {"kestro.text", "kestro.smart_object"}) {
    Layer marked = test::pixel_layer(2);
    marked.metadata()[key] = "";
    EXPECT_TRUE(layer_pixels_are_procedural(marked)) << key;
  }

  // Marking the block dirty must advance the render revision and leave the content revision as it
  // was.
  const std::uint64_t content = layer.content_revision();
  const std::uint64_t render = layer.render_revision();
  EXPECT_FALSE(layer_vector_block_dirty(layer));
  mark_layer_vector_block_dirty(layer);
  EXPECT_TRUE(layer_vector_block_dirty(layer));
  EXPECT_EQ(layer.content_revision(), content);
  EXPECT_GT(layer.render_revision(), render);
}

TEST(VectorLayer, StripRemovesEveryVectorPart) {
  Layer layer = test::pixel_layer(1);
  layer.set_vector_shape(VectorShapeContent{});
  layer.set_vector_mask(LayerVectorMask{});
  // This replaces the whole map, so the record flags, which are kept in the same metadata, have to
  // be set after it. "kestro.vectorish" shares its first letters with the vector keys but not the
  // dot, so a looser prefix match would wrongly remove it.
  layer.metadata() = {{"kestro.vector.shape", "1"},
                      {"kestro.vector.raster_status", "kestro_raster"},
                      {"kestro.vectorish", "stays"},
                      {"kestro.text", "stays"}};
  // 0x39 is 57. Stripping clears the bit 0x10, and 57 - 16 = 41 is the decimal text expected
  // below.
  set_layer_psd_record_flags(layer, 0x39);
  std::vector<UnknownPsdBlock> blocks;
  // "lyid" sits between vector blocks and "lfx2" comes last, so the check also shows that the
  // survivors keep their order.
  for (const char* key : {"vmsk", "lyid", "vsms", "vscg", "vstk", "vogk", "vowv", "SoCo", "GdFl",
                          "PtFl", "lfx2"}) {
    blocks.push_back({key, {1}, false, 0});
  }
  layer.unknown_psd_blocks() = blocks;
  strip_layer_vector_data(layer);

  EXPECT_FALSE(layer.vector_shape());
  EXPECT_FALSE(layer.vector_mask());
  // The pixels are the layer's content again; the record's other flags stay.
  EXPECT_EQ(std::as_const(layer).metadata(),
            (LayerMetadata{{"kestro.psd.layer_flags", "41"},
                           {"kestro.text", "stays"},
                           {"kestro.vectorish", "stays"}}));
  const std::vector<UnknownPsdBlock>& kept = std::as_const(layer).unknown_psd_blocks();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].key, "lyid");
  EXPECT_EQ(kept[1].key, "lfx2");

  // The metadata and block steps advance the revisions even with nothing to remove.
  const std::uint64_t content = layer.content_revision();
  strip_layer_vector_data(layer);
  EXPECT_GT(layer.content_revision(), content);
}

}  // namespace
}  // namespace kestro
