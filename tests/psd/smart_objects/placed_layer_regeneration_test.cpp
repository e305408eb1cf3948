// Writing placed-layer blocks again for an edited smart object, and new blocks for layers
// converted to smart objects.
#include <gtest/gtest.h>

#include "model/document.h"
#include "model/smart_object_layer.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/document/document_io.h"
#include "psd/smart_objects/placed_layer_authoring.h"
#include "psd/smart_objects/placed_layer_block.h"
#include "psd/smart_objects/placed_layer_regeneration.h"
#include "psd/smart_objects/sold_payloads.h"

namespace kestro::psd::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a rectangle into corner pairs from the top left round: (30, 40, 200, 100) gives 30,40,
// 230,40, 230,140, 30,140. Width and height match the corners, so the content is placed at its own
// size.
SmartObjectPlacement placement_of(const std::string& id, double x, double y, double w, double h) {
  SmartObjectPlacement placement;
  placement.source_uuid = id;
  placement.transform = {x, y, x + w, y, x + w, y + h, x, y + h};
  placement.width = w;
  placement.height = h;
  return placement;
}

// Skips the 12 bytes in front of the descriptor. This fits the "SoLd" payloads; the older "plcL"
// form holds no descriptor and must not be passed here.
DescriptorObject descriptor_of(const Bytes& payload) {
  BigEndianReader reader(payload);
  reader.skip(12);
  return read_descriptor(reader);
}

// Takes the keys from key_order, which records the sequence in the block, so that tests can
// compare order as well as presence.
std::vector<std::string> keys_of(const DescriptorObject& object) {
  std::vector<std::string> keys;
  for (const auto& entry : object.key_order) keys.push_back(entry.key);
  return keys;
}

TEST(PlacedLayerAuthoring, NewBlockReadsBackAsTheSamePlacement) {
  const SmartObjectPlacement placement = placement_of("src", 30, 40, 200, 100);
  // A null stack means no filters, and the key list below accordingly has no "filterFX".
  const Bytes payload = author_placed_layer_sold_payload(placement, "inst", nullptr);
  EXPECT_EQ(payload.size() % 4, 0u);
  const DescriptorObject descriptor = descriptor_of(payload);
  // The list is exact: a key that is added, dropped or moved fails here. Short keys are filled to
  // four characters, as in "Sz  ".
  EXPECT_EQ(keys_of(descriptor),
            (std::vector<std::string>{"Idnt", "placed", "PgNm", "totalPages", "Crop", "frameStep",
                                      "duration", "frameCount", "Annt", "Type", "Trnf",
                                      "nonAffineTransform", "warp", "Sz  ", "Rslt", "comp",
                                      "compInfo", "ClMg"}));
  const std::optional<PlacedLayerInfo> info = parse_placed_layer_block("SoLd", payload);
  ASSERT_TRUE(info);
  // The block holds "nonAffineTransform" and "warp" even for a plain rectangle, yet it reads back
  // as an equal placement with no lock, since neither of them changes the shape.
  EXPECT_EQ(info->placement, placement);
  EXPECT_EQ(info->placed_uuid, "inst");
  EXPECT_EQ(info->lock_reason, "");
  const DescriptorObject& bounds = *descriptor_object(*descriptor_object(descriptor, "warp"), "bounds");
  // The warp bounds span the content's own size, not its place in the document: the bottom is 100
  // and the right edge 200, where the placed corners reach 140 and 230.
  EXPECT_EQ(descriptor_value(bounds, "Btom")->number, 100.0);
  EXPECT_EQ(descriptor_value(bounds, "Rght")->number, 200.0);

  // A stack with no entries is not the same as a null one: it is refused with an exception, so a
  // caller without filters has to pass null.
  const SmartFilterStack empty = supported_stack({});
  // The inner handler checks the message and throws again, because EXPECT_THROW looks at the type
  // alone and must still see the exception.
  EXPECT_THROW(
      {
        try {
          author_placed_layer_sold_payload(placement, "inst", &empty);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Unsupported authored Smart Filter stack");
          throw;
        }
      },
      std::runtime_error);
  const SmartFilterStack stack = supported_stack({gaussian_entry(3)});
  const std::optional<PlacedLayerInfo> filtered =
      parse_placed_layer_block("SoLd", author_placed_layer_sold_payload(placement, "i", &stack));
  ASSERT_TRUE(filtered && filtered->smart_filters);
  EXPECT_FALSE(filtered->smart_filters->unsupported);
  // Filters lock the layer even when each of them is supported.
  EXPECT_EQ(filtered->lock_reason, "filters");
}

TEST(PlacedLayerRegeneration, OlderFormChangesOnlyIdAndCorners) {
  BigEndianWriter out;
  for (char c : std::string("plcL")) out.write_u8(std::uint8_t(c));
  out.write_u32(3);
  out.write_u8(2);
  out.write_u8('a');
  out.write_u8('b');
  // These words are page, page count, anti-alias and type, so the anti-alias value expected after
  // the rewrite is 3.
  for (std::uint32_t word : {1u, 2u, 3u, 4u}) out.write_u32(word);
  for (int i = 0; i < 8; ++i) write_f64(out, 1.0);
  // Stands for whatever follows the corners. The five bytes must come last in the result, so the
  // rewrite adds no padding after them.
  const Bytes tail{9, 8, 7, 6, 5};
  out.write_bytes(tail);
  const Bytes payload = out.bytes();

  // The new id is cut to the 255 that its length byte can hold. It is also far longer than the old
  // "ab", so everything behind it has to move and cannot be overwritten in place.
  const SmartObjectPlacement placement = placement_of(std::string(300, 'x'), 1, 2, 3, 4);
  const std::optional<Bytes> written =
      regenerate_placed_layer_payload("PlLd", payload, placement, nullptr, "", {});
  ASSERT_TRUE(written);
  const std::optional<PlacedLayerInfo> info = parse_placed_layer_block("PlLd", *written);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->placement.source_uuid, std::string(255, 'x'));
  EXPECT_EQ(info->placement.transform, placement.transform);
  // The new placement never set this value to 3; it is carried over from the old payload.
  EXPECT_EQ(info->placement.anti_alias, 3);
  EXPECT_EQ(Bytes(written->end() - 5, written->end()), tail);

  Bytes version2 = payload;
  // Byte 7 is the low byte of the big-endian version after the four-character tag, so this turns
  // version 3 into 2.
  version2[7] = 2;
  EXPECT_FALSE(regenerate_placed_layer_payload("PlLd", version2, placement, nullptr, "", {}));
  EXPECT_FALSE(regenerate_placed_layer_payload("lnk2", payload, placement, nullptr, "", {}));
}

TEST(PlacedLayerRegeneration, DescriptorKeepsWhatItDoesNotKnowAndBytesAfterIt) {
  const SmartObjectPlacement old_placement = placement_of("src", 0, 0, 10, 10);
  Bytes payload = author_placed_layer_sold_payload(old_placement, "inst", nullptr);
  // Eight bytes after the descriptor, to be carried over unread. They must still be the last bytes
  // of the result, whose length stays a multiple of 4.
  const Bytes extra{1, 2, 3, 4, 5, 6, 7, 8};
  payload.insert(payload.end(), extra.begin(), extra.end());

  const SmartObjectPlacement moved = placement_of("src", 5, 6, 20, 30);
  const std::optional<Bytes> written =
      regenerate_placed_layer_payload("SoLd", payload, moved, nullptr, "", {});
  ASSERT_TRUE(written);
  EXPECT_EQ(written->size() % 4, 0u);
  EXPECT_EQ(Bytes(written->end() - 8, written->end()), extra);
  const DescriptorObject descriptor = descriptor_of(*written);
  // The rewrite changes values in place and keeps each key at its position, so a block does not
  // get reordered by moving its layer.
  EXPECT_EQ(keys_of(descriptor), keys_of(descriptor_of(payload)));
  EXPECT_EQ(descriptor_value(descriptor, "placed")->text, "inst");  // an empty id keeps it
  const std::optional<PlacedLayerInfo> info = parse_placed_layer_block("SoLd", *written);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->placement, moved);
  // The unwarped warp spans the new size.
  const DescriptorObject& bounds =
      *descriptor_object(*descriptor_object(descriptor, "warp"), "bounds");
  // The height of the moved placement is 30. Its lower edge in the document, 6 + 30 = 36, plays no
  // part.
  EXPECT_EQ(descriptor_value(bounds, "Btom")->number, 30.0);
}

TEST(PlacedLayerRegeneration, FilterItemModes) {
  const SmartObjectPlacement placement = placement_of("src", 0, 0, 10, 10);
  const Bytes payload = author_placed_layer_sold_payload(placement, "inst", nullptr);
  const SmartFilterStack stack = supported_stack({gaussian_entry(2)});

  // The leading number picks the mode: 1 writes the given stack, 2 takes the filter item out. The
  // list at the end tells which existing item each entry came from.
  SmartFilterDescriptorEdit add{1, &stack, {}};
  const std::optional<Bytes> added =
      regenerate_placed_layer_payload("SoLd", payload, placement, nullptr, "", add);
  ASSERT_TRUE(added);
  const std::vector<std::string> keys = keys_of(descriptor_of(*added));
  const auto at = std::find(keys.begin(), keys.end(), "filterFX");
  ASSERT_NE(at, keys.end());
  // Without filters "comp" comes straight after "Rslt", so the new item goes between those two and
  // not at the end.
  EXPECT_EQ(*(at + 1), "comp");

  SmartFilterDescriptorEdit remove{2, nullptr, {}};
  const std::optional<Bytes> removed =
      regenerate_placed_layer_payload("SoLd", *added, placement, nullptr, "", remove);
  ASSERT_TRUE(removed);
  EXPECT_EQ(descriptor_value(descriptor_of(*removed), "filterFX"), nullptr);
  // Adding and then removing the filters gives back the original key order, with nothing left
  // behind.
  EXPECT_EQ(keys_of(descriptor_of(*removed)), keys_of(descriptor_of(payload)));

  // An entry that names a list item the block does not have: nothing.
  SmartFilterDescriptorEdit stale{1, &stack, {std::uint64_t(1)}};
  EXPECT_FALSE(regenerate_placed_layer_payload("SoLd", *added, placement, nullptr, "", stale));
  // Writing mode with no stack is refused too; it does not count as a removal.
  SmartFilterDescriptorEdit none{1, nullptr, {}};
  EXPECT_FALSE(regenerate_placed_layer_payload("SoLd", payload, placement, nullptr, "", none));
}

// The "Fltr" items of the filter list of a payload.
std::vector<DescriptorValue> filter_items(const Bytes& payload) {
  const DescriptorObject descriptor = descriptor_of(payload);
  // The payload must hold a "filterFX" object, since the pointer is used unchecked. The list is
  // returned by value because the descriptor ends with this function.
  return descriptor_object(descriptor, "filterFX")->values.at("filterFXList").list;
}

TEST(PlacedLayerRegeneration, EntrySourcesCarryEditsReorderingAndRemovals) {
  const SmartObjectPlacement placement = placement_of("src", 0, 0, 10, 10);
  SmartFilterEntry unsharp;
  // Kind and settings have to agree, or the entry cannot be written.
  unsharp.kind = 6;
  unsharp.settings = SmartFilterUnsharpMask{50, 1, 0};
  // Two entries are Gaussian blurs, so an item cannot be matched to its entry by kind. That makes
  // the source index necessary.
  SmartFilterStack stack = supported_stack({gaussian_entry(2), unsharp, gaussian_entry(5)});
  const Bytes payload = author_placed_layer_sold_payload(placement, "inst", &stack);
  const SmartFilterStack read = *parse_placed_layer_block("SoLd", payload)->smart_filters;
  ASSERT_FALSE(read.unsupported);
  const std::vector<DescriptorValue> before = filter_items(payload);

  // One setting changed: only that parameter of that item differs.
  SmartFilterStack edited = read;
  std::get<SmartFilterUnsharpMask>(edited.entries[1].settings).radius = 3.5;
  SmartFilterDescriptorEdit edit{1, &edited, {}};
  // One source for each entry, in the same order: here 0, 1, 2, as nothing has moved.
  for (const SmartFilterEntry& entry : edited.entries) edit.entry_sources.push_back(entry.source_item);
  const std::optional<Bytes> written =
      regenerate_placed_layer_payload("SoLd", payload, placement, nullptr, "", edit);
  ASSERT_TRUE(written);
  std::vector<DescriptorValue> after = filter_items(*written);
  ASSERT_EQ(after.size(), 3u);
  DescriptorValue& radius = after[1].object->values["Fltr"].object->values["Rds "];
  EXPECT_EQ(radius.number, 3.5);
  // Puts back the one value that was meant to change, from 3.5 to 1. If the items then encode to
  // the same bytes as before, nothing else was touched.
  radius.number = 1;
  const auto encoded = [](const std::vector<DescriptorValue>& items) {
    BigEndianWriter out;
    for (const DescriptorValue& item : items) write_descriptor(out, *item.object);
    return out.bytes();
  };
  EXPECT_EQ(encoded(after), encoded(before));

  // Reordered, one removed, one added: the kept items move with their entries.
  SmartFilterStack reordered = read;
  // The sources are now 2, none and 0. Item 1 is named by no entry and so disappears, the new blur
  // gets an item of its own, and the radii read back as 5, 9, 2.
  reordered.entries = {read.entries[2], gaussian_entry(9), read.entries[0]};
  SmartFilterDescriptorEdit reorder{1, &reordered, {}};
  for (const SmartFilterEntry& entry : reordered.entries) {
    reorder.entry_sources.push_back(entry.source_item);
  }
  const std::optional<Bytes> moved =
      regenerate_placed_layer_payload("SoLd", payload, placement, nullptr, "", reorder);
  ASSERT_TRUE(moved);
  const SmartFilterStack reread = *parse_placed_layer_block("SoLd", *moved)->smart_filters;
  ASSERT_EQ(reread.entries.size(), 3u);
  EXPECT_EQ(std::get<SmartFilterGaussianBlur>(reread.entries[0].settings).radius, 5.0);
  EXPECT_EQ(std::get<SmartFilterGaussianBlur>(reread.entries[1].settings).radius, 9.0);
  EXPECT_EQ(std::get<SmartFilterGaussianBlur>(reread.entries[2].settings).radius, 2.0);
}

// Builds a document whose layer metadata and block come from the same placement, so the two agree
// before a test edits anything. The id "src" links the layer to the embedded file added at the
// end.
Document placed_document(const SmartFilterStack* stack) {
  Document document(20, 20, PixelFormat::rgb8());
  Layer layer(document.allocate_layer_id(), "placed", PixelBuffer(10, 10, PixelFormat::rgba8()));
  const SmartObjectPlacement placement = placement_of("src", 0, 0, 10, 10);
  set_layer_smart_object_metadata(layer, placement, "inst", "SoLd", "", "kestro_raster");
  UnknownPsdBlock block;
  block.key = "SoLd";
  block.payload = author_placed_layer_sold_payload(placement, "inst", stack);
  layer.unknown_psd_blocks().push_back(std::move(block));
  mark_layer_smart_object_block_dirty(layer);
  document.add_layer(std::move(layer));
  document.metadata().smart_objects.add_embedded("src", "a.psd", "8BPS",
                                                  std::make_shared<const Bytes>(Bytes{1, 2, 3}));
  return document;
}

Bytes written_sold(const Document& document) {
  // Goes through a full write and read, so the result is what a reopened file holds and not the
  // block in memory. Without a "SoLd" block the result is empty.
  const Document reopened = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
  for (const UnknownPsdBlock& block : reopened.layers()[0].unknown_psd_blocks()) {
    if (block.key == "SoLd") return block.payload;
  }
  return {};
}

// Saving writes the smart filters of the layer into its block, or fails; it never writes
// the old filters and reports success.
TEST(PlacedLayerRegeneration, SavedFileCarriesTheEditedFiltersOrTheSaveFails) {
  const SmartFilterStack original = supported_stack({gaussian_entry(2), gaussian_entry(4)});
  Document document = placed_document(&original);
  // The stack is read from the block, not reused from above, because reading is what gives the
  // entries their source indexes.
  SmartFilterStack edited = *parse_placed_layer_block(
                                 "SoLd", document.layers()[0].unknown_psd_blocks()[0].payload)
                                 ->smart_filters;
  // After the swap entry 0 is the blur of radius 4 from item 1, which then becomes 7. The saved
  // order must be 7, 2; the old filters would read 2, 4.
  std::swap(edited.entries[0], edited.entries[1]);
  std::get<SmartFilterGaussianBlur>(edited.entries[0].settings).radius = 7;
  document.layers()[0].set_smart_filter_stack(edited);
  const SmartFilterStack saved = *parse_placed_layer_block("SoLd", written_sold(document))->smart_filters;
  ASSERT_EQ(saved.entries.size(), 2u);
  EXPECT_EQ(std::get<SmartFilterGaussianBlur>(saved.entries[0].settings).radius, 7.0);
  EXPECT_EQ(std::get<SmartFilterGaussianBlur>(saved.entries[1].settings).radius, 2.0);

  // A stack that no longer fits the block's list cannot be written: the save fails.
  SmartFilterStack stale = edited;
  // The block's list has two items, so index 5 names none of them.
  stale.entries[0].source_item = 5;
  document.layers()[0].set_smart_filter_stack(stale);
  EXPECT_THROW(DocumentIo::write_layered_rgb8(document, {}), std::runtime_error);

  // Removing the stack removes the block's filter item.
  document.layers()[0].clear_smart_filter_stack();
  // The same document saves again once the stack that did not fit is gone, which shows that the
  // failed save was due to the stack alone.
  const DescriptorObject without = descriptor_of(written_sold(document));
  EXPECT_EQ(descriptor_value(without, "filterFX"), nullptr);
}

}  // namespace
}  // namespace kestro::psd::test
