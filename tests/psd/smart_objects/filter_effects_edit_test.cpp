// Tests of filter-mask replacement and record authoring.
#include "psd/smart_objects/filter_effects_edit.h"

#include <gtest/gtest.h>

#include "psd/smart_objects/detail/filter_effects_records.h"
#include "psd/smart_objects/filter_effects_block.h"
#include "psd/smart_objects/filter_effects_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;

// Filter masks are replaced in, and removed from, a store parsed from generated bytes, and new
// records are authored from pixels and parsed back. A replacement returns true when the store
// already matches the request and false when it refuses, in which case the store must stay equal
// to its earlier copy. A real change drops the block's raw payload, so later serialization works
// from the records. The tests therefore check both the parsed fields and the bytes read again.
SmartFilterStack mask_of(Rect bounds, std::uint8_t value) {
  SmartFilterStack stack;
  stack.mask_bounds = bounds;
  stack.mask = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
  stack.mask.clear(value);
  return stack;
}

// All bodies go into one "FEid" block, so they are found in blocks[0] in the order given; tests
// that need a second block add it themselves.
SmartFilterEffectsStore store_with(std::initializer_list<Bytes> bodies) {
  SmartFilterEffectsStore store;
  store.add_block(parse_filter_effects_block("FEid", test::block_payload(bodies), false, 0));
  return store;
}

TEST(FilterEffectsEdit, ReplacesRemovesAndKeepsMasks) {
  SmartFilterEffectsStore store = store_with({test::record_body("a", 1, 8, 3, test::raw_mask_section(5, 5)),
                                              test::record_body("b")});
  // Copied before any edit, so that the end of the test can show that changing "a" leaves the
  // bytes of "b" alone.
  const Bytes untouched_b = [&] {
    const auto body = raw_filter_effects_record_body(store.blocks[0].records[1]);
    return Bytes(body.begin(), body.end());
  }();
  // The identical mask changes nothing, not even the block's raw payload.
  EXPECT_TRUE(replace_filter_effects_mask(store, "a", mask_of({0, 0, 2, 1}, 5)));
  EXPECT_NE(store.blocks[0].raw, nullptr);
  // Removal on a record without a mask section: nothing to do.
  EXPECT_TRUE(replace_filter_effects_mask(store, "b", SmartFilterStack{}));
  EXPECT_NE(store.blocks[0].raw, nullptr);

  // The new mask has another position and size than the old 2 x 1 one; 5 x 2 gives the 10 pixels
  // expected below.
  EXPECT_TRUE(replace_filter_effects_mask(store, "a", mask_of({3, 4, 5, 2}, 200)));
  EXPECT_EQ(store.blocks[0].raw, nullptr);
  const SmartFilterEffectsRecord& replaced = store.blocks[0].records[0];
  EXPECT_TRUE(replaced.fully_parsed);
  EXPECT_EQ(replaced.mask->bounds, (Rect{3, 4, 5, 2}));
  EXPECT_EQ(*replaced.mask->pixels, Bytes(10, 200));
  // Parsing the serialized block again shows that the new mask is in the record's raw body and not
  // only in its parsed fields.
  const SmartFilterEffectsBlock reread =
      parse_filter_effects_block("FEid", serialize_filter_effects_block(store.blocks[0]), false, 0);
  EXPECT_EQ(*reread.records[0].mask->pixels, Bytes(10, 200));
  const auto body_b = raw_filter_effects_record_body(reread.records[1]);
  EXPECT_EQ(Bytes(body_b.begin(), body_b.end()), untouched_b);

  // A stack without a mask asks for removal, and the whole mask section goes with it.
  EXPECT_TRUE(replace_filter_effects_mask(store, "a", SmartFilterStack{}));
  EXPECT_FALSE(store.blocks[0].records[0].has_mask_section);
}

TEST(FilterEffectsEdit, RefusalsLeaveTheStoreUnchanged) {
  SmartFilterStack wide = mask_of({0, 0, 2, 1}, 1);
  // Only the bounds are widened; the buffer stays 2 x 1.
  wide.mask_bounds.width = 300001;
  SmartFilterStack mismatched = mask_of({0, 0, 2, 1}, 1);
  mismatched.mask_bounds = {0, 0, 3, 1};
  struct Case {
    const char* name;
    SmartFilterEffectsStore store;
    const char* uuid;
    SmartFilterStack mask;
  };
  SmartFilterEffectsStore two_blocks = store_with({test::record_body("a")});
  // Each block holds "a" just once, so the id is ambiguous only across the store, and that is
  // enough for a refusal.
  two_blocks.add_block(parse_filter_effects_block("FEid", test::block_payload({test::record_body("a")}), false, 1));
  SmartFilterEffectsStore with_opaque = store_with({test::record_body("a")});
  // Version 9 makes this block opaque. The edit is refused even though the first block holds a
  // readable record "a".
  with_opaque.add_block(parse_filter_effects_block("FEid", test::u32be(9), false, 1));
  Case cases[] = {
      {"empty uuid", store_with({test::record_body("")}), "", mask_of({0, 0, 2, 1}, 1)},
      {"wide mask", store_with({test::record_body("a")}), "a", wide},
      {"size mismatch", store_with({test::record_body("a")}), "a", mismatched},
      {"uuid in two blocks", two_blocks, "a", mask_of({0, 0, 2, 1}, 1)},
      {"opaque block", with_opaque, "a", mask_of({0, 0, 2, 1}, 1)},
      {"not fully parsed", store_with({test::record_body("a", 1, 16)}), "a", mask_of({0, 0, 2, 1}, 1)},
  };
  for (Case& c : cases) {
    // Comparing against a full copy catches partial edits as well, such as a raw payload dropped
    // before the refusal.
    const SmartFilterEffectsStore before = c.store;
    EXPECT_FALSE(replace_filter_effects_mask(c.store, c.uuid, c.mask)) << c.name;
    EXPECT_TRUE(c.store == before) << c.name;
  }
}

TEST(FilterEffectsEdit, AuthoredRecordsParseBack) {
  PixelBuffer pixels(2, 2, PixelFormat::rgb8());
  pixels.clear(90);
  SmartFilterStack mask = mask_of({1, 1, 1, 1}, 30);
  mask.mask_extend_with_white = false;
  mask.mask_outside_value = 7;
  const auto record = author_filter_effects_record("uuid-1", {0, 0, 3, 2}, pixels, {1, 0, 2, 2}, mask);
  ASSERT_TRUE(record.has_value());
  // The mask is laid out over the 3 x 2 area given as second argument. Its single pixel at (1, 1)
  // lands at index 1 * 3 + 1 = 4 with value 30, and the rest takes the outside value 7 because
  // extending with white is off.
  EXPECT_EQ(*record->mask->pixels, (Bytes{7, 7, 7, 7, 30, 7}));
  const auto body = raw_filter_effects_record_body(*record);
  SmartFilterEffectsBlock block;
  block.key = "FEid";
  block.version = 3;
  // The body is parsed as a range of a shared buffer, here from offset 0 over its full size, with
  // the block supplying key and version.
  const SmartFilterEffectsRecord parsed = parse_filter_effects_record(
      block, std::make_shared<const std::vector<std::uint8_t>>(body.begin(), body.end()), 0, body.size());
  EXPECT_TRUE(parsed.fully_parsed);
  // The record has 24 channels although the pixels have only three.
  EXPECT_EQ(parsed.channel_count, 24U);
  EXPECT_EQ(parsed.depth, 8U);
  EXPECT_EQ(*parsed.mask->pixels, *record->mask->pixels);

  // With the extension setting left at its default, the pixel outside the mask becomes 255, next
  // to the mask's own 0.
  SmartFilterStack white = mask_of({0, 0, 1, 1}, 0);
  EXPECT_EQ(*author_filter_effects_record("u", {0, 0, 2, 1}, pixels, {0, 0, 2, 2}, white)->mask->pixels,
            (Bytes{0, 255}));

  // The id's length is stored in a single byte, so 255 characters is the most a record can hold.
  const std::string long_uuid(256, 'x');
  EXPECT_FALSE(author_filter_effects_record(long_uuid, {0, 0, 1, 1}, pixels, {0, 0, 2, 2}, {}).has_value());
  EXPECT_FALSE(author_filter_effects_record("u", {0, 0, 8193, 8193}, pixels, {0, 0, 2, 2}, {}).has_value());
  // The pixel bounds must match the buffer: 3 x 2 is refused for a 2 x 2 image.
  EXPECT_FALSE(author_filter_effects_record("u", {0, 0, 1, 1}, pixels, {0, 0, 3, 2}, {}).has_value());
  // Size and bounds are acceptable here, so the refusal comes from the format, gray with a second
  // channel.
  const PixelBuffer two_channel(2, 2, PixelFormat{ColorModel::gray, BitDepth::u8, 2});
  EXPECT_FALSE(author_filter_effects_record("u", {0, 0, 1, 1}, two_channel, {0, 0, 2, 2}, {}).has_value());
}

}  // namespace
}  // namespace kestro::psd
