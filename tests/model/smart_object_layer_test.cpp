// Tests of the smart-object metadata family: markers, writing and clearing the keys,
// stripping layers (with the document's smart-filter record) and the sources a subtree
// shows.
#include "model/smart_object_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "model/document.h"
#include "model/layer_builders.h"
#include "model/smart_filter_stack.h"

namespace kestro {
namespace {

// Read as pairs, the eight numbers are the corners (0, 0), (4, 0), (4, 4) and (0, 4) of a 4 by 4
// square.
SmartObjectPlacement placement(const std::string& source) {
  SmartObjectPlacement p;
  p.source_uuid = source;
  p.transform = {0, 0, 4, 0, 4, 4, 0, 4};
  return p;
}

// The empty fifth argument is the lock reason, so these layers start unlocked.
Layer smart_layer(std::uint64_t id, const std::string& source, const std::string& placed) {
  Layer layer = test::pixel_layer(id);
  set_layer_smart_object_metadata(layer, placement(source), placed, "SoLd", "", "kestro_raster");
  return layer;
}

TEST(SmartObjectLayer, MarkersReadTheirKeys) {
  Layer plain = test::pixel_layer(1);
  EXPECT_FALSE(layer_is_smart_object(plain));
  EXPECT_EQ(smart_object_source_uuid(plain), "");
  // The revision is noted first, to show that marking a plain layer does not even count as a
  // change.
  const std::uint64_t render = plain.render_revision();
  mark_layer_smart_object_block_dirty(plain);  // not a smart object: nothing happens
  EXPECT_FALSE(layer_smart_object_block_dirty(plain));
  EXPECT_EQ(plain.render_revision(), render);

  Layer layer = test::pixel_layer(2);
  // The presence of the key decides; an empty value is enough.
  layer.metadata()["kestro.smart_object"] = "";
  EXPECT_TRUE(layer_is_smart_object(layer));
  // Read after the write above, because the mutable metadata accessor itself raises the content
  // revision. Marking must leave that revision alone, so it has to store its key without that
  // accessor.
  const std::uint64_t content = layer.content_revision();
  mark_layer_smart_object_block_dirty(layer);
  EXPECT_TRUE(layer_smart_object_block_dirty(layer));
  EXPECT_EQ(std::as_const(layer).metadata().at("kestro.smart_object.block_dirty"), "1");
  EXPECT_EQ(layer.content_revision(), content);
  const std::uint64_t marked = layer.render_revision();
  // Marking twice must not raise the render revision again, which would make an unchanged layer
  // look changed.
  mark_layer_smart_object_block_dirty(layer);  // already marked
  EXPECT_EQ(layer.render_revision(), marked);
}

TEST(SmartObjectLayer, InstanceKeys) {
  Layer layer = smart_layer(1, "src", "inst");
  layer.metadata()["kestro.smart_object.lock"] = "filters";
  EXPECT_EQ(smart_object_lock_reason(layer), "filters");
  // Empty arguments are treated differently: an empty placed id keeps the old one, an empty lock
  // reason removes the lock key, and the other two values are stored as empty strings.
  set_layer_smart_object_metadata(layer, placement("src2"), "", "", "", "");
  // The const accessor reads without raising a revision. The reference stays in use after the next
  // write, so the last check sees the updated map.
  const LayerMetadata& keys = std::as_const(layer).metadata();
  EXPECT_EQ(smart_object_source_uuid(layer), "src2");
  EXPECT_EQ(smart_object_placed_uuid(layer), "inst");  // an empty id keeps the old one
  EXPECT_EQ(keys.count("kestro.smart_object.lock"), 0u);
  EXPECT_EQ(keys.at("kestro.smart_object.source_block"), "");
  EXPECT_EQ(keys.at("kestro.smart_object.raster_status"), "");
  set_layer_smart_object_metadata(layer, placement("src2"), "inst2", "SoLE", "external", "x");
  EXPECT_EQ(smart_object_placed_uuid(layer), "inst2");
  EXPECT_EQ(smart_object_lock_reason(layer), "external");
  EXPECT_EQ(keys.at("kestro.smart_object.source_block"), "SoLE");
}

TEST(SmartObjectLayer, ClearingAndStripping) {
  Layer not_smart = test::pixel_layer(1);
  // A key of the family alone does not make a smart object. Clearing therefore does nothing here
  // and leaves both this key and the filter stack in place.
  not_smart.metadata()["kestro.smart_object.warp"] = "w";
  not_smart.set_smart_filter_stack(SmartFilterStack{});
  clear_layer_smart_object_metadata(not_smart);
  EXPECT_EQ(std::as_const(not_smart).metadata().count("kestro.smart_object.warp"), 1u);
  EXPECT_TRUE(not_smart.smart_filter_stack());

  Layer layer = smart_layer(2, "src", "inst");
  // Keys are removed by the bare prefix with no dot required after it, so this name is caught too.
  layer.metadata()["kestro.smart_objectish"] = "also goes";
  layer.metadata()["kestro.text"] = "stays";
  layer.set_smart_filter_stack(SmartFilterStack{});
  layer.unknown_psd_blocks() = {{"SoLd", {1}, false, 0}, {"lyid", {0, 0, 0, 1}, false, 1},
                                {"plLd", {2}, false, 2}, {"PlLd", {3}, false, 3}};
  // Stripping removes the metadata family, the filter stack and the three placed-layer blocks,
  // whose keys differ in case. The unrelated lyid block has to survive.
  strip_layer_smart_object_data(layer);
  EXPECT_FALSE(layer.smart_filter_stack());
  EXPECT_EQ(std::as_const(layer).metadata(), (LayerMetadata{{"kestro.text", "stays"}}));
  ASSERT_EQ(std::as_const(layer).unknown_psd_blocks().size(), 1u);
  EXPECT_EQ(std::as_const(layer).unknown_psd_blocks()[0].key, "lyid");

  // Without placed-layer blocks the block list is not touched.
  Layer blockless = smart_layer(3, "src", "");
  blockless.unknown_psd_blocks() = {{"lyid", {0, 0, 0, 1}, false, 0}};
  // The first call removes the metadata. The second finds nothing left to do and so must not raise
  // the content revision.
  strip_layer_smart_object_data(blockless);
  const std::uint64_t content = blockless.content_revision();
  strip_layer_smart_object_data(blockless);
  EXPECT_EQ(blockless.content_revision(), content);
}

// The key and version stay at their defaults, since the test only needs the store to accept the
// record and find it by uuid.
SmartFilterEffectsRecord effects_record(const std::string& uuid) {
  SmartFilterEffectsRecord record;
  record.uuid = uuid;
  record.raw_uuid = uuid;
  record.raw = std::make_shared<const std::vector<std::uint8_t>>(16, 0);
  return record;
}

TEST(SmartObjectLayer, StrippingTheLastInstanceDropsItsSmartFilterRecord) {
  Document document(4, 4, PixelFormat::rgba8());
  document.add_layer(smart_layer(1, "src", "inst"));
  // The second instance sits inside a group and shares the placed id, so the search for remaining
  // users has to descend into groups.
  document.add_layer(test::group_layer(2, test::tree(smart_layer(3, "src", "inst"))));
  ASSERT_TRUE(document.metadata().smart_filter_effects.upsert_authored(effects_record("inst")));

  strip_layer_smart_object_data(document, *document.find_layer(1));
  EXPECT_FALSE(layer_is_smart_object(*document.find_layer(1)));
  // Layer 3 still uses the placed id, so the shared record must stay.
  EXPECT_NE(document.metadata().smart_filter_effects.find_unique("inst"), nullptr);
  // No layer uses the id any more. The record goes, and with it the block that held only this
  // record.
  strip_layer_smart_object_data(document, *document.find_layer(3));
  EXPECT_TRUE(document.metadata().smart_filter_effects.empty());
}

TEST(SmartObjectLayer, CollectsEachReferencedSourceOnce) {
  SmartObjectStore store;
  store.add_embedded("a", "a.psd", "8BPS", nullptr);
  store.add_embedded("b", "b.psd", "8BPS", nullptr);
  // The source b is used at two depths, and one layer names a source the store does not have.
  const Layer group = test::group_layer(
      1, test::tree(smart_layer(2, "b", "i1"), smart_layer(3, "missing", "i2"),
                    test::group_layer(4, test::tree(smart_layer(5, "b", "i3"),
                                                    smart_layer(6, "a", "i4")))));
  std::vector<SmartObjectSource> out;
  collect_referenced_smart_object_sources(group, store, out);
  // The missing source is skipped without an entry, and the second use of b adds nothing.
  ASSERT_EQ(out.size(), 2u);
  // The order follows the first use in the tree, not the store, where a was added first.
  EXPECT_EQ(out[0].uuid, "b");
  EXPECT_EQ(out[1].uuid, "a");
}

}  // namespace
}  // namespace kestro
